#include "hive.h"

#include <cstdio>
#include <cstdint>

#include "case_fold.h"

namespace win32 {
namespace {

constexpr DWORD kSz = 1;
constexpr DWORD kExpandSz = 2;
constexpr DWORD kBinary = 3;
constexpr DWORD kDword = 4;
constexpr DWORD kMultiSz = 7;

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// ---- UTF-8 and UTF-16 --------------------------------------------------------

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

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

// ---- Wine's escapes ----------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

// Reads text[pos..] up to the unescaped end character as Wine reads it, into
// UTF-8; pos ends on the end character. Null, or why it cannot: the line ends
// first, or holds bytes that are no UTF-8.
const char* ReadEscaped(std::string_view text, std::size_t& pos, char end, std::string& out) {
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
        return "the line is no UTF-8 text";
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
  if (pos >= text.size()) return end == '"' ? "the closing double quote is missing" : "the closing bracket is missing";
  return nullptr;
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

// ---- values --------------------------------------------------------------------

bool ReadHexBytes(std::string_view text, std::string& out) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  while (pos < text.size()) {
    if (pos + 2 > text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0) return false;
    out += static_cast<char>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
    pos += 2;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos == text.size()) return true;
    if (text[pos++] != ',') return false;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  }
  return true;
}

// Text types as UTF-8 without the terminator; other types that Wine wrote as
// text (REG_MULTI_SZ) as the UTF-16 bytes with the terminator Wine leaves out.
void StoreText(HiveValue& value, std::string utf8) {
  if (value.type == kSz || value.type == kExpandSz) {
    while (!utf8.empty() && utf8.back() == '\0') utf8.pop_back();
    value.data = std::move(utf8);
  } else {
    std::u16string units = ToUtf16(utf8);
    units += u'\0';
    value.data = Utf16Bytes(units);
  }
}

// The data after "=". Wine's own words for the types: "text", str(N):"text",
// dword:, hex: and hex(N): (N in hex).
bool ReadData(std::string_view text, HiveValue& value, std::string& why) {
  std::size_t pos = 0;
  if (text.substr(0, 4) == "str(" || (!text.empty() && text[0] == '"')) {
    value.type = kSz;
    if (text[0] != '"') {
      const std::size_t close = text.find("):");
      DWORD type = 0;
      if (close == std::string_view::npos || close == 4 || close > 12) {
        why = "str(type): is malformed";
        return false;
      }
      for (std::size_t i = 4; i < close; ++i) {
        if (HexDigit(text[i]) < 0) {
          why = "str(type): is malformed";
          return false;
        }
        type = type * 16 + static_cast<DWORD>(HexDigit(text[i]));
      }
      value.type = type;
      pos = close + 2;
    }
    std::string utf8;
    if (pos >= text.size() || text[pos] != '"') {
      why = "a double quote is missing";
      return false;
    }
    if (const char* failed = ReadEscaped(text, ++pos, '"', utf8)) {
      why = failed;
      return false;
    }
    StoreText(value, std::move(utf8));
    ++pos;
  } else if (text.substr(0, 6) == "dword:") {
    pos = 6;
    DWORD number = 0;
    std::size_t digits = 0;
    while (pos < text.size() && HexDigit(text[pos]) >= 0 && digits < 9) {
      number = number * 16 + static_cast<DWORD>(HexDigit(text[pos++]));
      ++digits;
    }
    if (digits == 0 || digits > 8) {
      why = "a dword must be written as up to eight hex digits";
      return false;
    }
    value.type = kDword;
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
  } else if (text.substr(0, 4) == "hex:" || text.substr(0, 4) == "hex(") {
    value.type = kBinary;
    pos = 4;
    if (text[3] == '(') {
      const std::size_t close = text.find("):", 4);
      if (close == std::string_view::npos || close == 4 || close > 12) {
        why = "hex(type): is malformed";
        return false;
      }
      DWORD type = 0;
      for (std::size_t i = 4; i < close; ++i) {
        if (HexDigit(text[i]) < 0) {
          why = "hex(type): is malformed";
          return false;
        }
        type = type * 16 + static_cast<DWORD>(HexDigit(text[i]));
      }
      value.type = type;
      pos = close + 2;
    }
    std::string bytes;
    if (!ReadHexBytes(text.substr(pos), bytes)) {
      why = "bytes must be written as two hex digits separated by commas";
      return false;
    }
    if (value.type == kSz || value.type == kExpandSz) {
      StoreText(value, ToUtf8(Utf16FromBytes(bytes)));
    } else {
      value.data = std::move(bytes);
    }
    pos = text.size();
  } else {
    why = "the value's data is neither \"text\", str(N):, dword: nor hex:";
    return false;
  }
  if (text.substr(pos).find_first_not_of(" \t") != std::string_view::npos) {
    why = "unexpected text after the value";
    return false;
  }
  return true;
}

std::string FormatValue(const HiveValue& value) {
  std::string line = value.name.empty() ? "@=" : "\"" + Escape(ToUtf16(value.name), "\"\"") + "\"=";
  if (value.type == kSz || value.type == kExpandSz) {
    if (value.type != kSz) line += "str(2):";
    return line + "\"" + Escape(ToUtf16(value.data), "\"\"") + "\"\n";
  }
  if (value.type == kMultiSz && value.data.size() >= 2 && value.data.size() % 2 == 0 &&
      value.data[value.data.size() - 1] == 0 && value.data[value.data.size() - 2] == 0) {
    const std::u16string units = Utf16FromBytes(value.data);
    return line + "str(7):\"" + Escape(std::u16string_view(units).substr(0, units.size() - 1), "\"\"") +
           "\"\n";
  }
  char buffer[24];
  if (value.type == kDword && value.data.size() == 4) {
    DWORD number = 0;
    for (int i = 3; i >= 0; --i) number = number * 256 + static_cast<unsigned char>(value.data[i]);
    std::snprintf(buffer, sizeof buffer, "dword:%08x\n", number);
    return line + buffer;
  }
  if (value.type == kBinary) {
    line += "hex:";
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
    line += buffer;
  }
  // Lines are broken as Wine breaks them, after about 76 characters.
  std::size_t count = line.size();
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(value.data[i]));
    line += buffer;
    count += 2;
    if (i + 1 < value.data.size()) {
      line += ',';
      if (++count > 76) {
        line += "\\\n  ";
        count = 2;
      }
    }
  }
  return line + "\n";
}

// "[path] seconds" and "#time=" with the same moment as a FILETIME.
std::string FormatKeyHeader(std::string_view path, std::time_t now) {
  const std::uint64_t filetime =
      (static_cast<std::uint64_t>(now) + 11644473600ULL) * 10000000ULL;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "] %lld\n#time=%x%08x\n", static_cast<long long>(now),
                static_cast<unsigned>(filetime >> 32), static_cast<unsigned>(filetime & 0xFFFFFFFF));
  return "[" + Escape(ToUtf16(path), "[]") + buffer;
}

// ---- lines ---------------------------------------------------------------------

struct Lines {
  std::string_view text;
  std::size_t pos = 0;
  int number = 0;

  // The next line without its end; begin is where it starts.
  bool Next(std::string_view& line, std::size_t& begin) {
    if (pos >= text.size()) return false;
    begin = pos;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end < text.size() ? end + 1 : end;
    ++number;
    return true;
  }
};

bool OnlyBlanks(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Names compare ignoring case; most are ASCII, which needs no locale.
std::string Fold(std::string_view name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return FoldCase(name);
  }
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

}  // namespace

HiveValue* HiveKey::FindValue(std::string_view name) {
  const std::string folded = Fold(name);
  for (HiveValue& value : values) {
    if (value.name.size() == name.size() && Fold(value.name) == folded) return &value;
  }
  return nullptr;
}

HiveKey* Hive::FindKey(std::string_view path) {
  const auto found = index_.find(Fold(path));
  return found == index_.end() ? nullptr : &keys[found->second];
}

bool Hive::HasKey(std::string_view path) const {
  if (path.empty()) return true;
  const std::string folded = Fold(path);
  if (index_.count(folded) != 0) return true;
  // A key without lines of its own exists when a listed key lies below it.
  for (const auto& [other, ignored] : index_) {
    if (other.size() > folded.size() && other[folded.size()] == '\\' &&
        other.compare(0, folded.size(), folded) == 0) {
      return true;
    }
  }
  return false;
}

HiveKey& Hive::AddKey(std::string_view path) {
  std::string folded = Fold(path);
  if (const auto found = index_.find(folded); found != index_.end()) return keys[found->second];
  index_.emplace(std::move(folded), keys.size());
  keys.push_back(HiveKey{std::string(path), {}, kNoOffset});
  return keys.back();
}

Expected<Hive> ParseHive(std::string_view text, const std::string& fileName) {
  Lines lines{text};
  Hive hive;
  // An index, not a pointer: adding keys moves them.
  std::size_t key = 0;
  bool inKey = false;
  bool header = false;
  std::string_view line;
  std::size_t begin = 0;
  auto fail = [&](const std::string& why) {
    return Error{fileName + ":" + std::to_string(lines.number) + ": " + why, EINVAL};
  };
  while (lines.Next(line, begin)) {
    if (OnlyBlanks(line) || line[0] == ';') continue;
    if (!header) {
      if (line != kHeader) return fail("the file does not start with \"WINE REGISTRY Version 2\"");
      header = true;
      continue;
    }
    if (line[0] == '#') {
      // Options: #arch= before the keys; #time=, #class=, #link within a key.
      if (inKey) hive.keys[key].end = lines.pos;
      continue;
    }
    if (line[0] == '[') {
      std::string path;
      std::size_t pos = 1;
      if (const char* failed = ReadEscaped(line, pos, ']', path)) return fail(failed);
      if (line.substr(pos + 1).find_first_not_of(" \t0123456789") != std::string_view::npos) {
        return fail("only the time of the key may follow its name");
      }
      HiveKey& added = hive.AddKey(path);
      key = static_cast<std::size_t>(&added - hive.keys.data());
      added.end = lines.pos;
      inKey = true;
      continue;
    }
    if (!inKey) return fail("a value comes before any key");
    HiveValue value;
    value.begin = begin;
    std::size_t pos = 0;
    if (line[0] == '"') {
      pos = 1;
      if (const char* failed = ReadEscaped(line, pos, '"', value.name)) return fail(failed);
      ++pos;
    } else if (line[0] == '@') {
      pos = 1;
    } else {
      return fail("a line must be a key, a value, an option or a comment");
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') return fail("\"=\" is missing after the value's name");
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::string_view data = line.substr(pos);
    std::string joined;
    // Byte lists go on over several lines, each but the last ending with a backslash.
    if (data.substr(0, 3) == "hex" && !data.empty() && data.back() == '\\') {
      joined = data;
      while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        std::string_view more;
        std::size_t ignored = 0;
        if (!lines.Next(more, ignored)) return fail("the byte list ends with a backslash");
        joined += more.substr(std::min(more.find_first_not_of(" \t"), more.size()));
      }
      data = joined;
    }
    std::string why;
    if (!ReadData(data, value, why)) return fail(why);
    value.end = lines.pos;
    HiveKey& current = hive.keys[key];
    current.end = lines.pos;
    if (HiveValue* existing = current.FindValue(value.name)) {
      *existing = std::move(value);
    } else {
      current.values.push_back(std::move(value));
    }
  }
  return hive;
}

std::string HiveHeader(HiveRoot root) {
  const char* relative = root == HiveRoot::kMachine ? "REGISTRY\\\\Machine"
                         : root == HiveRoot::kUser  ? "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"
                                                    : "REGISTRY\\\\User\\\\.Default";
  // Wine takes a file without #arch for a 32-bit prefix, which a 64-bit wine
  // refuses to start in.
  const char* arch = sizeof(void*) == 8 ? "win64" : "win32";
  return std::string(kHeader) + "\n;; All keys relative to " + relative + "\n\n#arch=" + arch + "\n";
}

std::string FormatHive(const Hive& hive, HiveRoot root, std::time_t now) {
  std::string text = HiveHeader(root);
  for (const HiveKey& key : hive.keys) text = AppendKey(text, key.path, key.values, now);
  return text;
}

std::string AppendKey(std::string_view text, std::string_view path, const std::vector<HiveValue>& values,
                      std::time_t now) {
  std::string out(text);
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += '\n';
  out += FormatKeyHeader(path, now);
  for (const HiveValue& value : values) out += FormatValue(value);
  return out;
}

std::string SetValueLine(std::string_view text, const HiveKey& key, const HiveValue& value) {
  const std::string line = FormatValue(value);
  std::string out;
  if (value.begin != kNoOffset && value.end != kNoOffset) {
    out.reserve(text.size() + line.size());
    out.append(text.substr(0, value.begin)).append(line).append(text.substr(value.end));
    return out;
  }
  const std::size_t at = key.end == kNoOffset ? text.size() : key.end;
  out.append(text.substr(0, at));
  if (!out.empty() && out.back() != '\n') out += '\n';
  out.append(line).append(text.substr(at));
  return out;
}

}  // namespace win32
