// Copying one volume onto the end of the archive being joined.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "win32/stream.h"

namespace engine {

// Appends the whole volume at volumePath (a Windows path) to archive, one
// 4096-byte block at a time, its size measured once before. Gives nothing on
// success; otherwise the CP932 message to show: the volume cannot be read whole
// (or changed while it was read), or the archive (named archivePath in the
// message) cannot be written. stop, when given, is asked before every block; when
// it says to stop, the copy ends there with an empty message (nothing to show).
std::optional<std::string> AppendVolume(win32::Stream& archive, const std::string& archivePath,
                                        const std::string& volumePath,
                                        const std::function<bool()>& stop = {});

}  // namespace engine
