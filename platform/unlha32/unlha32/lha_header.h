// Our own reader of LHA headers, levels 0 to 3, as every LHA tool writes them:
// the MS-DOS and Windows tools, LHA for Unix, the Amiga, OS-9, OS/2, Atari and
// X68000 ports, PMarc. libarchive refuses several of these although the archives
// are sound (the Amiga's comments after the name, LH/2's extended attributes, the
// Atari's level 2 header CRC), and liblhasa turns a 0x5C second byte of a CP932
// name into a separator, so the headers are read here and the names kept as the
// raw bytes the header holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace unlha32 {

struct LhaHeader {
  std::int64_t position = 0;      // where the header starts in the archive
  std::int64_t dataPosition = 0;  // where its compressed data starts
  std::uint64_t packedSize = 0;
  std::uint64_t originalSize = 0;
  std::string method;  // the five bytes "-lh5-" and so on
  int level = 0;
  bool hasCrc = false;  // the oldest level 0 headers (LArc) carry no data CRC
  std::uint16_t crc = 0;
  unsigned char os = 0;  // the system that wrote it ('M', 'U', 'w', ...), 0 when not said
  // The raw bytes of the folder part (0xFF, "\" or "/" between folders) and of the
  // name; either may hold the whole path.
  std::string directory;
  std::string name;
  std::int64_t mtime = 0;  // Unix time
  std::optional<std::uint16_t> unixMode;

  bool IsFolder() const { return method == "-lhd-"; }
};

// What one look at the bytes at a header position found.
struct HeaderParse {
  enum class Kind {
    kHeader,    // header holds the entry
    kEndMark,   // a 0 byte: the archive ends here
    kNeedMore,  // the header is longer than the bytes given: call again with `needed`
    kNotHeader, // no LHA header starts here
    kBroken,    // a header whose fields contradict each other; reason says how
  };
  Kind kind = Kind::kNotHeader;
  LhaHeader header;
  std::size_t needed = 0;
  std::string reason;  // UTF-8
};

// The largest header we read: level 3 headers declare a 32-bit size, but no tool
// writes one beyond a few kilobytes.
inline constexpr std::size_t kMaxHeaderSize = 1 << 20;

// Parses the header that starts at bytes[0] (size bytes are available, position
// is where they stand in the archive). The packed size is not checked against the
// file here: the caller knows where the file ends.
HeaderParse ParseLhaHeader(const unsigned char* bytes, std::size_t size, std::int64_t position);

// The method shown in messages: printable bytes as they are, others as \xNN.
std::string MethodForDisplay(const std::string& method);

}  // namespace unlha32
