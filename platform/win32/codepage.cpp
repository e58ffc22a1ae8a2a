/*
 * Converts between CP932 and UTF-8 with iconv, through one thread_local Converter per direction.
 * The strict conversions return an Error naming the offending bytes in hex and their offset. Ansi
 * aborts on failure instead. Cp932ForDisplay escapes bad bytes as \xNN, and Utf8ToCp932Lossy
 * replaces each character it cannot convert. Also encodes a code point as UTF-8 and tests CP932
 * lead bytes, which the code uses to walk double-byte text.
 */
#include "win32/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace win32 {
namespace {

// One converter per direction and thread: iconv descriptors keep shift state and
// must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // When iconv lacks this encoding pair, the process ends rather than returning an error.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
      std::abort();
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as it can. Returns the count of input bytes consumed; stops
  // at the first byte sequence that cannot be converted.
  std::size_t Convert(std::string_view input, std::string& output) {
    // Resets the shift state, so an earlier failed call leaves nothing behind.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char chunk[256];
    while (inLeft > 0) {
      char* out = chunk;
      std::size_t outLeft = sizeof chunk;
      // Output goes through a 256-byte chunk. E2BIG only means the chunk is full, so the loop
      // continues. Any other error stops it, with in and inLeft left at the bad sequence.
      const std::size_t done = iconv(cd_, &in, &inLeft, &out, &outLeft);
      output.append(chunk, static_cast<std::size_t>(out - chunk));
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    // The count consumed is also the offset of the first byte that failed.
    return input.size() - inLeft;
  }

 private:
  iconv_t cd_;
};

Converter& ToUtf8() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& FromUtf8() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

std::string HexBytes(std::string_view bytes) {
  std::string text;
  char hex[8];
  for (const char c : bytes) {
    // Each byte becomes four characters, 0x82 giving \x82; the buffer of 8 holds them and the NUL.
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
    text += hex;
  }
  return text;
}

// The bytes of the character that could not be converted, for the message.
std::string_view Offending(std::string_view rest, bool fromCp932) {
  if (rest.empty()) return rest;
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 1;
  if (fromCp932) {
    // A CP932 lead byte takes 2 bytes. In UTF-8 the lead byte sets the length (0xE2 gives 3), and
    // a stray continuation byte gives 1. substr stops at the end when fewer bytes remain.
    length = IsCp932LeadByte(lead) ? 2 : 1;
  } else if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return rest.substr(0, length);
}

}  // namespace

Expected<std::string> Cp932ToUtf8(std::string_view cp932) {
  std::string utf8;
  const std::size_t used = ToUtf8().Convert(cp932, utf8);
  if (used == cp932.size()) return utf8;
  const std::string_view bad = Offending(cp932.substr(used), true);
  return Error{"the bytes " + HexBytes(bad) + " at offset " + std::to_string(used) +
                   " are not valid in code page 932",
               EILSEQ};
}

Expected<std::string> Utf8ToCp932(std::string_view utf8) {
  std::string cp932;
  const std::size_t used = FromUtf8().Convert(utf8, cp932);
  if (used == utf8.size()) return cp932;
  const std::string_view bad = Offending(utf8.substr(used), false);
  return Error{"the character " + HexBytes(bad) + " (UTF-8) at offset " +
                   std::to_string(used) + " cannot be written in code page 932",
               EILSEQ};
}

std::string Ansi(std::string_view utf8Literal) {
  // For literals in the source: text that CP932 cannot hold ends the process.
  Expected<std::string> bytes = Utf8ToCp932(utf8Literal);
  if (!bytes) {
    std::fprintf(stderr, "text not representable in code page 932: %s\n",
                 bytes.error().reason.c_str());
    std::abort();
  }
  return *bytes;
}

std::string Cp932ForDisplay(std::string_view cp932) {
  std::string text;
  while (!cp932.empty()) {
    // Converts as far as it can, escapes the one byte that stopped it, and resumes after it. The
    // bytes A, 0xFF, B give A\xFFB.
    const std::size_t used = ToUtf8().Convert(cp932, text);
    cp932.remove_prefix(used);
    if (cp932.empty()) break;
    text += HexBytes(cp932.substr(0, 1));
    cp932.remove_prefix(1);
  }
  return text;
}

std::string Utf8ToCp932Lossy(std::string_view utf8, char replacement) {
  // The whole text is tried first; only on failure is it converted character by character.
  if (Expected<std::string> whole = Utf8ToCp932(utf8)) return *whole;
  std::string cp932;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t length = 1;
    while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80) ++length;
    Expected<std::string> one = Utf8ToCp932(utf8.substr(i, length));
    if (one) {
      cp932 += *one;
    } else {
      cp932 += replacement;
    }
    i += length;
  }
  return cp932;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  const auto byte = [&out](char32_t value) { out += static_cast<char>(value); };
  // Encodes by range. U+3042: 0x3042 >> 12 = 3 gives E3, (0x3042 >> 6) & 0x3F = 0x01 gives 81, and
  // 0x3042 & 0x3F = 0x02 gives 82.
  if (codePoint < 0x80) {
    byte(codePoint);
  } else if (codePoint < 0x800) {
    byte(0xC0 | (codePoint >> 6));
    byte(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    byte(0xE0 | (codePoint >> 12));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  } else {
    byte(0xF0 | (codePoint >> 18));
    byte(0x80 | ((codePoint >> 12) & 0x3F));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  }
}

bool IsCp932LeadByte(unsigned char b) {
  // Bytes outside these ranges, ASCII and 0xA1–0xDF included, stand alone.
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool EndsWithSeparator(std::string_view text) {
  bool separator = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Skipping the trail byte keeps a 0x5C trail, as in 0x95 0x5C, from counting as a backslash. A
    // lead byte as the last byte is judged alone and is no separator.
    if (IsCp932LeadByte(b) && i + 1 < text.size()) {
      separator = false;
      ++i;
      continue;
    }
    separator = b == '\\' || b == '/';
  }
  return separator;
}

}  // namespace win32
