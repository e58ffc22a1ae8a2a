// The safety check of an entry's name, before anything is written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win32/result.h"

namespace unlha32 {

// The longest name of one file or folder that the file system takes, in bytes of
// its UTF-8 form.
inline constexpr std::size_t kMaxComponentBytes = 255;

// Joins a header's folder part and name (raw bytes) into one raw path.
std::string JoinRawName(std::string_view directory, std::string_view name);

// Splits a raw entry name (CP932 bytes, exactly as the header holds them) into its
// components. "\", "/" and 0xFF all separate (0xFF is how LHA headers mark folders),
// except a 0x5C that is the second byte of a double-byte character such as "ソ" or
// "表". Empty and "." components are dropped. Leading separators and a leading
// drive ("C:", "C:\") are dropped too, so that "\sub\a.txt" and "C:\sub\a.txt"
// extract to "sub\a.txt" below the destination, as other readers put them.
// Refused with a reason: a ".." component anywhere, a ":" left after that (a
// stream name), a control character, bytes that are no CP932, a component longer
// than kMaxComponentBytes once converted, or no component at all.
win32::Expected<std::vector<std::string>> SplitEntryName(std::string_view raw);

// The raw name for messages (UTF-8, "\" between components, any invalid byte as
// \xNN).
std::string DisplayName(std::string_view raw);

// utf8 shortened in the middle ("abc…xyz") to at most maxColumns columns (a
// half-width character takes one, any other two, the ellipsis two), so that a long
// name fits a dialog's width and keeps its start and its end.
std::string ShortenInTheMiddle(const std::string& utf8, std::size_t maxColumns);

// How wide a name or path is shown in a message or the progress window.
inline constexpr std::size_t kShownColumns = 56;

}  // namespace unlha32
