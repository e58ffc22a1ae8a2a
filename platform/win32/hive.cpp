/*
 * Reads and writes Wine's text registry files. ParseHive walks the text line by line through Lines
 * and builds a Hive whose keys are found by case-folded path through index_. For each value it
 * records the byte range of its lines, and for each key where its last line ends. ReadData decodes
 * the data after "=", while FormatValue and FormatKeyHeader write lines back in Wine's form.
 * SetValueLine and AppendKey use the recorded offsets to splice new lines into the original text,
 * leaving the rest of the file as it was.
 */
#include "hive.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "case_fold.h"
#include "wine_text.h"

namespace win32 {

Error Malformed(std::string reason) { return Error{std::move(reason), EINVAL}; }

// Up to nine digits are taken so that a ninth digit is refused as too long instead of being left
// behind as trailing text. "0000000a" gives 10, appended as the bytes 0a 00 00 00, low byte first.
Status ReadDword(std::string_view text, std::size_t& pos, std::string& data) {
  DWORD number = 0;
  std::size_t digits = 0;
  while (pos < text.size() && HexDigit(text[pos]) >= 0 && digits < 9) {
    number = number * 16 + static_cast<DWORD>(HexDigit(text[pos++]));
    ++digits;
  }
  if (digits == 0 || digits > 8) return Malformed("a dword must be written as up to eight hex digits");
  for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
  return {};
}

// The digits start at index 4, after a four-character "str(" or "hex("; close == 4 means empty
// parentheses and close > 12 means more than eight digits. For "hex(7):01,00" close is 5, type
// becomes 7 and pos becomes 7.
Status ReadTypeInParens(std::string_view text, DWORD& type, std::size_t& pos) {
  const auto malformed = [&] { return Malformed(std::string(text.substr(0, 3)) + "(type): is malformed"); };
  const std::size_t close = text.find("):", 4);
  if (close == std::string_view::npos || close == 4 || close > 12) return malformed();
  type = 0;
  for (std::size_t i = 4; i < close; ++i) {
    if (HexDigit(text[i]) < 0) return malformed();
    type = type * 16 + static_cast<DWORD>(HexDigit(text[i]));
  }
  pos = close + 2;
  return {};
}

namespace {

// The Windows type numbers REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD and REG_MULTI_SZ.
constexpr DWORD kSz = 1;
constexpr DWORD kExpandSz = 2;
constexpr DWORD kBinary = 3;
constexpr DWORD kDword = 4;
constexpr DWORD kMultiSz = 7;

// ---- values --------------------------------------------------------------------

Status ReadHexBytes(std::string_view text, std::string& out) {
  const auto malformed = [] { return Malformed("bytes must be written as two hex digits separated by commas"); };
  // Bytes are appended to out. An empty or blank text gives no bytes and succeeds, and a comma at
  // the very end is accepted.
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  while (pos < text.size()) {
    if (pos + 2 > text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0) return malformed();
    out += static_cast<char>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
    pos += 2;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos == text.size()) return {};
    if (text[pos++] != ',') return malformed();
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  }
  return {};
}

// Text types as UTF-8 without the terminator; other types that Wine wrote as
// text (REG_MULTI_SZ) as the UTF-16 bytes with the terminator Wine leaves out.
void StoreText(HiveValue& value, std::string utf8) {
  // Any trailing NULs are cut, so REG_SZ and REG_EXPAND_SZ data never ends with one; other types
  // get one zero unit added after the text.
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
Status ReadData(std::string_view text, HiveValue& value) {
  std::size_t pos = 0;
  // A bare quote means REG_SZ, while str(N) may name any type; str(7), for example, yields a
  // REG_MULTI_SZ that StoreText keeps as UTF-16 with a terminator.
  if (text.substr(0, 4) == "str(" || (!text.empty() && text[0] == '"')) {
    value.type = kSz;
    if (text[0] != '"') {
      if (Status type = ReadTypeInParens(text, value.type, pos); !type) return type;
    }
    std::string utf8;
    if (pos >= text.size() || text[pos] != '"') return Malformed("a double quote is missing");
    if (Status read = ReadEscaped(text, ++pos, '"', utf8); !read) return read;
    StoreText(value, std::move(utf8));
    ++pos;
  } else if (text.substr(0, 6) == "dword:") {
    value.type = kDword;
    pos = 6;
    if (Status number = ReadDword(text, pos, value.data); !number) return number;
  } else if (text.substr(0, 4) == "hex:" || text.substr(0, 4) == "hex(") {
    value.type = kBinary;
    pos = 4;
    if (text[3] == '(') {
      if (Status type = ReadTypeInParens(text, value.type, pos); !type) return type;
    }
    std::string bytes;
    if (Status read = ReadHexBytes(text.substr(pos), bytes); !read) return read;
    if (value.type == kSz || value.type == kExpandSz) {
      StoreText(value, ToUtf8(Utf16FromBytes(bytes)));
    } else {
      value.data = std::move(bytes);
    }
    pos = text.size();
  } else {
    return Malformed("the value's data is neither \"text\", str(N):, dword: nor hex:");
  }
  // Only blanks may follow, for example after the closing quote or the dword digits.
  if (text.substr(pos).find_first_not_of(" \t") != std::string_view::npos) {
    return Malformed("unexpected text after the value");
  }
  return {};
}

std::string FormatValue(const HiveValue& value) {
  std::string line = value.name.empty() ? "@=" : "\"" + Escape(ToUtf16(value.name), "\"\"") + "\"=";
  if (value.type == kSz || value.type == kExpandSz) {
    // REG_SZ is written as bare quoted text, and REG_EXPAND_SZ with str(2): in front.
    if (value.type != kSz) line += "str(2):";
    return line + "\"" + Escape(ToUtf16(value.data), "\"\"") + "\"\n";
  }
  // REG_MULTI_SZ goes out as str(7) text only when its data is whole UTF-16 units ending in a zero
  // unit. That unit is left out because StoreText adds it back on reading; any other REG_MULTI_SZ
  // data falls through to hex(7):.
  if (value.type == kMultiSz && value.data.size() >= 2 && value.data.size() % 2 == 0 &&
      value.data[value.data.size() - 1] == 0 && value.data[value.data.size() - 2] == 0) {
    const std::u16string units = Utf16FromBytes(value.data);
    return line + "str(7):\"" + Escape(std::u16string_view(units).substr(0, units.size() - 1), "\"\"") +
           "\"\n";
  }
  char buffer[24];
  // A dword is written as eight hex digits only when its data is exactly four bytes, taken low
  // byte first; data of any other size is written as hex(4):.
  if (value.type == kDword && value.data.size() == 4) {
    DWORD number = 0;
    for (int i = 3; i >= 0; --i) number = number * 256 + static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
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
  // For "Blob"=hex: (11 characters) each byte but the last adds three to count, so the line breaks
  // after the comma of the 22nd byte, when count reaches 77. Continuation lines count from 2,
  // after their two-space indent.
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
  // A FILETIME counts 100-nanosecond steps from 1601, and 11644473600 is the number of seconds
  // from 1601 to 1970; so the Unix seconds are shifted by that amount and multiplied by ten
  // million.
  const std::uint64_t filetime =
      (static_cast<std::uint64_t>(now) + 11644473600ULL) * 10000000ULL;
  char buffer[64];
  // The high half is written without padding and the low half with eight digits, so the number as
  // a whole has no leading zeros.
  std::snprintf(buffer, sizeof buffer, "] %lld\n#time=%x%08x\n", static_cast<long long>(now),
                static_cast<unsigned>(filetime >> 32), static_cast<unsigned>(filetime & 0xFFFFFFFF));
  return "[" + Escape(ToUtf16(path), "[]") + buffer;
}

// ---- lines ---------------------------------------------------------------------

struct Lines {
  // pos is where the next unread line starts; number is the 1-based number of the last line
  // returned, used in error messages.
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
    // A final \r is dropped, so files with CRLF line ends read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // pos moves past the newline. When the text ends in a newline, pos reaches the end, so no
    // empty last line is returned.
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
  // A single byte of 0x80 or above sends the whole name to FoldCase; otherwise only a to z are
  // upper-cased.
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
    // Only names of the same byte length are folded and compared, which spares folding most
    // values; the first match is returned.
    if (value.name.size() == name.size() && Fold(value.name) == folded) return &value;
  }
  return nullptr;
}

HiveKey* Hive::FindKey(std::string_view path) {
  const auto found = index_.find(Fold(path));
  // The pointer points into keys and stays valid only until AddKey next grows that vector.
  return found == index_.end() ? nullptr : &keys[found->second];
}

bool Hive::HasKey(std::string_view path) const {
  if (path.empty()) return true;
  const std::string folded = Fold(path);
  if (index_.count(folded) != 0) return true;
  // A key without lines of its own exists when a listed key lies below it.
  for (const auto& [other, ignored] : index_) {
    // The scan covers every key. With only "A\B\C" listed, "a\b" is found because its folded form
    // is followed by a backslash, while a listed "A\BC" would not make "A\B" exist.
    if (other.size() > folded.size() && other[folded.size()] == '\\' &&
        other.compare(0, folded.size(), folded) == 0) {
      return true;
    }
  }
  return false;
}

HiveKey& Hive::AddKey(std::string_view path) {
  std::string folded = Fold(path);
  // A path already listed, in any case, returns the first key, which keeps its first spelling.
  if (const auto found = index_.find(folded); found != index_.end()) return keys[found->second];
  index_.emplace(std::move(folded), keys.size());
  keys.push_back(HiveKey{std::string(path), {}, kNoOffset});
  return keys.back();
}

bool HasHiveHeader(std::string_view text) {
  Lines lines{text};
  std::string_view line;
  std::size_t begin = 0;
  while (lines.Next(line, begin)) {
    // Leading blank lines and ';' comment lines are skipped; the first other line must match
    // exactly, apart from a trailing \r.
    if (OnlyBlanks(line) || line[0] == ';') continue;
    return line == kHiveHeaderLine;
  }
  return false;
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
    return Malformed(fileName + ":" + std::to_string(lines.number) + ": " + why);
  };
  // When the text is empty or holds only blanks and comments, the loop ends with no key and the
  // empty hive is returned without error.
  while (lines.Next(line, begin)) {
    if (OnlyBlanks(line) || line[0] == ';') continue;
    if (!header) {
      if (line != kHiveHeaderLine) return fail("the file does not start with \"WINE REGISTRY Version 2\"");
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
      if (Status read = ReadEscaped(line, pos, ']', path); !read) return fail(read.error().reason);
      // pos is on the closing bracket, so only blanks and digits (the key's time) may follow it.
      if (line.substr(pos + 1).find_first_not_of(" \t0123456789") != std::string_view::npos) {
        return fail("only the time of the key may follow its name");
      }
      // A header that repeats a listed path merges into that key, and the key's end moves to the
      // later header.
      HiveKey& added = hive.AddKey(path);
      // The index is taken from the address because AddKey may return an existing key.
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
      if (Status read = ReadEscaped(line, pos, '"', value.name); !read) return fail(read.error().reason);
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
      // Each continuation line loses its leading blanks, and the backslash before it is removed;
      // lines.Next moves past those lines, so value.end covers them too.
      while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        std::string_view more;
        std::size_t ignored = 0;
        if (!lines.Next(more, ignored)) return fail("the byte list ends with a backslash");
        // An all-blank line yields npos, which is clamped to an empty piece.
        joined += more.substr(std::min(more.find_first_not_of(" \t"), more.size()));
      }
      data = joined;
    }
    if (Status read = ReadData(data, value); !read) return fail(read.error().reason);
    value.end = lines.pos;
    HiveKey& current = hive.keys[key];
    current.end = lines.pos;
    // A name seen twice in one key keeps the later value and its offsets, in the earlier value's
    // place.
    if (HiveValue* existing = current.FindValue(value.name)) {
      *existing = std::move(value);
    } else {
      current.values.push_back(std::move(value));
    }
  }
  return hive;
}

std::string HiveHeader(HiveRoot root) {
  // The doubled backslashes are the escaped form in which Wine writes this comment line.
  const char* relative = root == HiveRoot::kMachine ? "REGISTRY\\\\Machine"
                         : root == HiveRoot::kUser  ? "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"
                                                    : "REGISTRY\\\\User\\\\.Default";
  // Wine takes a file without #arch for a 32-bit prefix, which a 64-bit wine
  // refuses to start in.
  const char* arch = sizeof(void*) == 8 ? "win64" : "win32";
  return std::string(kHiveHeaderLine) + "\n;; All keys relative to " + relative + "\n\n#arch=" + arch + "\n";
}

std::string FormatHive(const Hive& hive, HiveRoot root, std::time_t now) {
  std::string text = HiveHeader(root);
  // Keys go out in the order of keys, all with the same time.
  for (const HiveKey& key : hive.keys) text = AppendKey(text, key.path, key.values, now);
  return text;
}

std::string AppendKey(std::string_view text, std::string_view path, const std::vector<HiveValue>& values,
                      std::time_t now) {
  std::string out(text);
  // A newline is added when missing, and then a blank line goes before the header.
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += '\n';
  out += FormatKeyHeader(path, now);
  for (const HiveValue& value : values) out += FormatValue(value);
  return out;
}

std::string SetValueLine(std::string_view text, const HiveKey& key, const HiveValue& value) {
  const std::string line = FormatValue(value);
  std::string out;
  // A value read from this text has its lines, continuation lines included, replaced in place. The
  // offsets are used as they are, so the key and value must come from parsing this same text;
  // after any edit, parse the text again before the next edit.
  if (value.begin != kNoOffset && value.end != kNoOffset) {
    out.reserve(text.size() + line.size());
    out.append(text.substr(0, value.begin)).append(line).append(text.substr(value.end));
    return out;
  }
  // A new value goes after the key's last line, or at the end of the text when the key has no
  // offset.
  const std::size_t at = key.end == kNoOffset ? text.size() : key.end;
  out.append(text.substr(0, at));
  if (!out.empty() && out.back() != '\n') out += '\n';
  out.append(line).append(text.substr(at));
  return out;
}

}  // namespace win32
