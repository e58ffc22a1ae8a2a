// The REGEDIT4-syntax hives of our old prefix layout (registry/*.reg), read once
// to carry their values into Wine's files.
#include "hive.h"

#include <algorithm>

#include "case_fold.h"
#include "host_path.h"
#include "wine_text.h"

namespace win32 {
namespace {

// The four type numbers are those of the Windows REG_SZ, REG_EXPAND_SZ, REG_BINARY and REG_DWORD,
// which is the numbering the registry code compares value.type against.
constexpr DWORD kSz = 1;
constexpr DWORD kExpandSz = 2;
constexpr DWORD kBinary = 3;
constexpr DWORD kDword = 4;


// Reads a quoted text at text[pos] (the opening quote); pos ends after the
// closing quote. Only \\ and \" are escapes.
Status ReadQuoted(std::string_view text, std::size_t& pos, std::string& out) {
  // The caller must place pos on the opening quote; a later error leaves pos inside the text and
  // out partly filled.
  if (pos >= text.size() || text[pos] != '"') return Malformed("a double quote is missing");
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return {};
    }
    if (c == '\\') {
      if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"')) {
        return Malformed("a backslash must be written as \\\\");
      }
      // Keeps only the escaped character, so the source text "a\\b" yields a\b and "x\"y" yields
      // x"y.
      out += text[++pos];
    } else {
      out += c;
    }
  }
  return Malformed("the closing double quote is missing");
}

// Turns "41, 42" into the two bytes 0x41 0x42, with blanks allowed around each byte. A text of
// blanks only is zero bytes, while a trailing comma such as "41," fails, because a comma must
// always be followed by a byte.
Status ReadHexBytes(std::string_view text, std::string& out) {
  const auto malformed = [] { return Malformed("bytes must be written as two hex digits separated by commas"); };
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  };
  skipBlanks();
  if (pos == text.size()) return {};
  while (true) {
    skipBlanks();
    if (pos + 2 > text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0) return malformed();
    out += static_cast<char>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1]));
    pos += 2;
    skipBlanks();
    if (pos == text.size()) return {};
    if (text[pos++] != ',') return malformed();
  }
}

bool OnlyBlanks(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The data after "=": the value's type and bytes.
Status ReadData(std::string_view text, HiveValue& value) {
  std::size_t pos = 0;
  if (!text.empty() && text[0] == '"') {
    value.type = kSz;
    if (Status read = ReadQuoted(text, pos, value.data); !read) return read;
  } else if (text.substr(0, 7) == "str(2):") {
    value.type = kExpandSz;
    pos = 7;
    if (Status read = ReadQuoted(text, pos, value.data); !read) return read;
  } else if (text.substr(0, 6) == "dword:") {
    value.type = kDword;
    pos = 6;
    if (Status number = ReadDword(text, pos, value.data); !number) return number;
  } else if (text.substr(0, 4) == "hex:" || text.substr(0, 4) == "hex(") {
    value.type = kBinary;
    pos = 4;
    // For "hex(" a type number in parentheses replaces kBinary; ReadTypeInParens starts just after
    // the parenthesis and moves pos past its text.
    if (text[3] == '(') {
      if (Status type = ReadTypeInParens(text, value.type, pos); !type) return type;
    }
    if (Status read = ReadHexBytes(text.substr(pos), value.data); !read) return read;
    // ReadHexBytes consumed the whole rest, so the check below has nothing left to reject.
    pos = text.size();
    // Only a parenthesized type that names a string gets here; plain hex: stays binary bytes.
    if (value.type == kSz || value.type == kExpandSz) {
      // Strings written as bytes: UTF-8, perhaps with a terminator.
      if (!value.data.empty() && value.data.back() == '\0') value.data.pop_back();
      if (!IsValidUtf8(value.data)) return Malformed("the bytes of a string are no UTF-8");
    }
  } else {
    return Malformed("the value's data is neither \"text\", str(2):, dword: nor hex:");
  }
  // For example "\"a\" x" fails here after the quoted text was read.
  if (!OnlyBlanks(text.substr(pos))) return Malformed("unexpected text after the value");
  return {};
}

// Splits the text at '\n', drops a '\r' before it and counts lines from 1, so that the count names
// the line of an error.
struct Lines {
  std::string_view text;
  std::size_t pos = 0;
  int number = 0;

  bool Next(std::string& line) {
    // A text ending in '\n' gives no extra empty line, because pos then equals the size; after a
    // last line without '\n', pos is one past the size.
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line.assign(text.substr(pos, end - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    ++number;
    return true;
  }
};

}  // namespace

Expected<Hive> ParseRegedit4(std::string_view text, const std::string& fileName) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Lines lines{text};
  Hive hive;
  // An index, not a pointer: adding keys moves them.
  std::size_t key = 0;
  bool inKey = false;
  bool header = false;
  std::string line;
  // The number is that of the last line read, which for a continued byte list is its final line.
  auto fail = [&](const std::string& why) {
    return Malformed(fileName + ":" + std::to_string(lines.number) + ": " + why);
  };
  while (lines.Next(line)) {
    if (!IsValidUtf8(line)) return fail("the line is no UTF-8 text");
    // Blank and ';' lines are skipped even before the header, so the REGEDIT4 line need only be
    // the first other line.
    if (OnlyBlanks(line) || line[0] == ';') continue;
    if (!header) {
      if (line != "REGEDIT4") return fail("the file does not start with REGEDIT4");
      header = true;
      continue;
    }
    if (line[0] == '[') {
      // "[]" holds the values of the root key itself; "[-name]", which deletes a
      // key in files meant for import, has no place in a hive.
      if (line.back() != ']' || line.size() < 2 || line[1] == '-') {
        return fail("a key must be written as [name]");
      }
      HiveKey& added = hive.AddKey(std::string_view(line).substr(1, line.size() - 2));
      // The key's offset within hive.keys, found from the reference AddKey returns.
      key = static_cast<std::size_t>(&added - hive.keys.data());
      inKey = true;
      continue;
    }
    if (!inKey) return fail("a value comes before any key");
    HiveValue value;
    std::size_t pos = 0;
    // "@" stands for the root's default value, whose name stays empty.
    if (line[0] == '@') {
      pos = 1;
    } else if (Status read = ReadQuoted(line, pos, value.name); !read) {
      return fail(read.error().reason);
    }
    if (pos >= line.size() || line[pos] != '=') return fail("\"=\" is missing after the value's name");
    std::string data = line.substr(pos + 1);
    // Byte lists may go on over several lines, each ending with a backslash.
    while (data.rfind("hex", 0) == 0 && !data.empty() && data.back() == '\\') {
      data.pop_back();
      std::string more;
      if (!lines.Next(more)) return fail("the byte list ends with a backslash");
      // An all-blank continuation line adds nothing, since the min turns npos into the line's
      // size.
      data += more.substr(std::min(more.find_first_not_of(" \t"), more.size()));
    }
    if (Status read = ReadData(data, value); !read) return fail(read.error().reason);
    HiveKey& current = hive.keys[key];
    // A name given twice in one key keeps its first place and its last data.
    if (HiveValue* existing = current.FindValue(value.name)) {
      *existing = std::move(value);
    } else {
      current.values.push_back(std::move(value));
    }
  }
  if (!header && !hive.keys.empty()) return fail("the file does not start with REGEDIT4");
  // Here without a header only when every line was blank or a comment, since any other line before
  // the header fails; that gives an empty hive.
  return hive;
}

}  // namespace win32
