// Text as Wine's registry files hold it: UTF-16 units, written as ASCII with
// C escapes for control characters and "\x30bf" escapes for everything else;
// and the conversions between UTF-8, UTF-16 and UTF-16 bytes that go with it.
#pragma once

#include <string>
#include <string_view>

#include "win32/result.h"

namespace win32 {

// Decodes one UTF-8 character at text[i] and advances i; false for bytes that
// are no valid UTF-8.
bool NextUtf8(std::string_view text, std::size_t& i, char32_t& code);
std::u16string ToUtf16(std::string_view utf8);
// Units that are half of no surrogate pair become U+FFFD.
std::string ToUtf8(std::u16string_view units);
std::string Utf16Bytes(std::u16string_view units);
std::u16string Utf16FromBytes(std::string_view bytes);

int HexDigit(char c);

// Reads text[pos..] up to the unescaped end character as Wine reads it, into
// UTF-8; pos ends on the end character. Fails (EINVAL) when the line ends first
// or holds bytes that are no UTF-8.
Status ReadEscaped(std::string_view text, std::size_t& pos, char end, std::string& out);

// Writes UTF-16 units as Wine writes them, with a backslash before "\" and the
// characters of special.
std::string Escape(std::u16string_view units, std::string_view special);

}  // namespace win32
