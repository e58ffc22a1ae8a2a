// A registry hive in Wine's text format (system.reg, user.reg, userdef.reg):
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000
//
//   #arch=win64
//
//   [Software\\Korvane\\Tavolin] 1765536000
//   #time=1dc6b2d3f4e5a6b
//   "MyPath"="C:\\Games"
//   "Other"=str(2):"%ProgramFiles%\\X"
//   "Count"=dword:0000000a
//   "Blob"=hex:01,02,03
//   @="the key's default value"
//
// Text is UTF-16 in Wine; in the file, units outside ASCII are written as
// "\x30bf" escapes and control characters as C escapes. In memory, REG_SZ and
// REG_EXPAND_SZ data is UTF-8 without terminator, everything else the bytes as
// Wine keeps them.
//
// A hive is never written whole: the caller keeps the file's text and changes it
// through the edits below, which touch only the lines of the one key or value,
// so that every other line of Wine's file stays as it was, byte for byte.
//
// The old layout of our own prefix kept REGEDIT4-syntax files in registry/;
// ParseRegedit4 reads those once, to carry their values over.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win32/result.h"
#include "win32/types.h"

namespace win32 {

inline constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

// The first line of every file of Wine's format.
inline constexpr std::string_view kHiveHeaderLine = "WINE REGISTRY Version 2";

// Wine's fresh system.reg is 1.7 MB; a file larger than this is no hive.
inline constexpr std::size_t kMaxHiveSize = std::size_t{256} << 20;

struct HiveValue {
  std::string name;  // UTF-8; empty for the default value
  DWORD type = 0;
  std::string data;
  // Where the value's lines lie in the text it was read from.
  std::size_t begin = kNoOffset;
  std::size_t end = kNoOffset;
};

struct HiveKey {
  std::string path;  // UTF-8, "\"-separated, as first written
  std::vector<HiveValue> values;
  // Just after the key's last line (its header, #-options or last value).
  std::size_t end = kNoOffset;

  HiveValue* FindValue(std::string_view name);
};

class Hive {
 public:
  std::vector<HiveKey> keys;

  // The key of that path (compared ignoring case), or null.
  HiveKey* FindKey(std::string_view path);
  // True when the key is listed or some listed key lies below it.
  bool HasKey(std::string_view path) const;
  // The key of that path, added when missing.
  HiveKey& AddKey(std::string_view path);

 private:
  std::unordered_map<std::string, std::size_t> index_;  // folded path -> key
};

// Which root a file holds: the comment line Wine writes below its header.
enum class HiveRoot { kMachine, kUser, kDefaultUser };

// True when the text's first line that is neither blank nor a comment is the
// header line, as ParseHive wants it before any key.
bool HasHiveHeader(std::string_view text);

// Reads Wine's text. An empty text is an empty hive; a malformed one fails with
// "file:line: reason".
Expected<Hive> ParseHive(std::string_view text, const std::string& fileName);

// Pieces of the value syntax that Wine's files and REGEDIT4 share. ReadDword reads
// up to eight hex digits at text[pos] into four little-endian bytes appended to
// data; ReadTypeInParens reads the N of "str(N):" or "hex(N):" and leaves pos
// after the colon. Both advance pos, and fail with the reason (EINVAL) when the
// text is malformed.
Status ReadDword(std::string_view text, std::size_t& pos, std::string& data);
Status ReadTypeInParens(std::string_view text, DWORD& type, std::size_t& pos);

// The failure of a reader of hive text: the reason, with EINVAL.
Error Malformed(std::string reason);

// Reads the REGEDIT4-syntax files of our old prefix layout.
Expected<Hive> ParseRegedit4(std::string_view text, const std::string& fileName);

// The first lines of a new file of Wine's format.
std::string HiveHeader(HiveRoot root);

// The whole text of a hive: its header and every key with its values.
std::string FormatHive(const Hive& hive, HiveRoot root, std::time_t now);

// The text with a new key (and its values) added at its end. The key must be
// missing from the text.
std::string AppendKey(std::string_view text, std::string_view path,
                      const std::vector<HiveValue>& values, std::time_t now);

// The text with a value of an existing key set: its lines replaced, or a new line
// after the key's last one.
std::string SetValueLine(std::string_view text, const HiveKey& key, const HiveValue& value);

}  // namespace win32
