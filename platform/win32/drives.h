// The drive letters of the prefix: the links dosdevices/x: and where they lead.
//
// Where each link leads is worked out once and kept: while the link and the root
// path still lead to the same folder, a lookup costs two stat calls instead of
// resolving the whole path again, which every path of an extraction would
// otherwise pay.
#pragma once

#include <optional>
#include <string>

#include "win32/result.h"

namespace win32 {

struct DriveMapping {
  char letter = 'C';  // upper case
  std::string root;   // canonical host path of the drive's root folder
};

// The drive of a letter (either case), through dosdevices/x: or dosdevices/X:.
Expected<DriveMapping> Drive(char letter);

// The drive whose root holds the canonical host path most closely (the longest
// root; the earlier letter among equals); nothing when no drive holds it.
std::optional<DriveMapping> DriveHolding(const std::string& canonicalPath);

// Drops the kept drive table, so that the next lookup reads the links again.
void ForgetDrives();

}  // namespace win32
