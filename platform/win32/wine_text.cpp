#include "wine_text.h"

#include <cerrno>
#include <cstdio>

#include "win32/codepage.h"

namespace win32 {
namespace {

// Collects UTF-16 units as UTF-8, pairing surrogates; a unit that is half of no
// pair becomes U+FFFD, which no code page holds, so that such a text is refused
// where it is read rather than changed silently.
class Utf8Sink {
 public:
  explicit Utf8Sink(std::string& out) : out_(out) {}
  void Unit(char32_t unit) {
    if (high_ != 0) {
      const char32_t high = high_;
      high_ = 0;
      if (unit >= 0xDC00 && unit < 0xE000) {
        AppendUtf8(out_, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        return;
      }
      AppendUtf8(out_, 0xFFFD);
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
      high_ = unit;
    } else {
      AppendUtf8(out_, unit >= 0xDC00 && unit < 0xE000 ? 0xFFFD : unit);
    }
  }
  // ASCII without escapes, which most of Wine's text is, taken whole.
  void Plain(std::string_view ascii) {
    Finish();
    out_.append(ascii);
  }
  void Finish() {
    if (high_ != 0) AppendUtf8(out_, 0xFFFD);
    high_ = 0;
  }

 private:
  std::string& out_;
  char32_t high_ = 0;
};

}  // namespace

// Decodes one UTF-8 character at text[i] and advances i; false for bytes that are
// no valid UTF-8.
bool NextUtf8(std::string_view text, std::size_t& i, char32_t& code) {
  const auto b = static_cast<unsigned char>(text[i]);
  const std::size_t length = b < 0x80 ? 1 : b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return false;
  code = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    code = (code << 6) | (c & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (length > 1 && (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))) return false;
  i += length;
  return true;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t code = 0;
    if (!NextUtf8(utf8, i, code)) {
      code = 0xFFFD;
      ++i;
    }
    AppendUtf16(out, code);
  }
  return out;
}

// A unit that is half of no pair becomes U+FFFD, which no code page holds, so
// that such a text is refused where it is read rather than changed silently.
std::string ToUtf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::string Utf16Bytes(std::u16string_view units) {
  std::string bytes;
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::u16string Utf16FromBytes(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return units;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads text[pos..] up to the unescaped end character as Wine reads it, into
// UTF-8; pos ends on the end character. Fails (EINVAL) when the line ends first
// or holds bytes that are no UTF-8.
Status ReadEscaped(std::string_view text, std::size_t& pos, char end, std::string& out) {
  Utf8Sink sink(out);
  while (pos < text.size() && text[pos] != end) {
    std::size_t plain = pos;
    while (plain < text.size() && text[plain] != end && text[plain] != '\\' &&
           static_cast<unsigned char>(text[plain]) < 0x80) {
      ++plain;
    }
    if (plain > pos) {
      sink.Plain(text.substr(pos, plain - pos));
      pos = plain;
      continue;
    }
    const char c = text[pos];
    if (c != '\\') {
      char32_t code = static_cast<unsigned char>(c);
      if (code < 0x80) {
        ++pos;
      } else if (!NextUtf8(text, pos, code)) {
        return Error{"the line is no UTF-8 text", EINVAL};
      }
      sink.Unit(code);
      continue;
    }
    if (++pos >= text.size()) break;
    const char e = text[pos++];
    switch (e) {
      case 'a': sink.Unit(u'\a'); break;
      case 'b': sink.Unit(u'\b'); break;
      case 'e': sink.Unit(0x1b); break;
      case 'f': sink.Unit(u'\f'); break;
      case 'n': sink.Unit(u'\n'); break;
      case 'r': sink.Unit(u'\r'); break;
      case 't': sink.Unit(u'\t'); break;
      case 'v': sink.Unit(u'\v'); break;
      case 'x': {
        if (pos >= text.size() || HexDigit(text[pos]) < 0) {
          sink.Unit(u'x');
          break;
        }
        unsigned unit = 0;
        for (int k = 0; k < 4 && pos < text.size() && HexDigit(text[pos]) >= 0; ++k) {
          unit = unit * 16 + static_cast<unsigned>(HexDigit(text[pos++]));
        }
        sink.Unit(unit);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned unit = static_cast<unsigned>(e - '0');
          for (int k = 0; k < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++k) {
            unit = unit * 8 + static_cast<unsigned>(text[pos++] - '0');
          }
          sink.Unit(unit);
        } else {
          sink.Unit(static_cast<unsigned char>(e));
        }
    }
  }
  sink.Finish();
  if (pos >= text.size()) {
    return Error{end == '"' ? "the closing double quote is missing" : "the closing bracket is missing", EINVAL};
  }
  return {};
}

// Writes UTF-16 units as Wine writes them: ASCII as it is (with a backslash
// before "\" and the two given characters), control characters as C or octal
// escapes, everything else as \x escapes.
std::string Escape(std::u16string_view units, std::string_view special) {
  static constexpr std::string_view kEscapes = ".......abtnvfr.............e....";
  std::string out;
  char buffer[16];
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool nextIsHex = i + 1 < units.size() && units[i + 1] < 128 &&
                           HexDigit(static_cast<char>(units[i + 1])) >= 0;
    if (unit > 127) {
      std::snprintf(buffer, sizeof buffer, nextIsHex ? "\\x%04x" : "\\x%x", static_cast<unsigned>(unit));
      out += buffer;
    } else if (unit < 32) {
      const bool nextIsOctal = i + 1 < units.size() && units[i + 1] >= '0' && units[i + 1] <= '7';
      if (kEscapes[unit] != '.') {
        out += '\\';
        out += kEscapes[unit];
      } else {
        std::snprintf(buffer, sizeof buffer, nextIsOctal ? "\\%03o" : "\\%o", static_cast<unsigned>(unit));
        out += buffer;
      }
    } else {
      const char c = static_cast<char>(unit);
      if (c == '\\' || special.find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
  }
  return out;
}

}  // namespace win32
