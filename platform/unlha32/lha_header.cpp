#include "unlha32/lha_header.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <ctime>

namespace unlha32 {
namespace {

using Kind = HeaderParse::Kind;

// Fields common to every level.
constexpr std::size_t kMethodOffset = 2;
constexpr std::size_t kPackedOffset = 7;
constexpr std::size_t kOriginalOffset = 11;
constexpr std::size_t kTimeOffset = 15;
constexpr std::size_t kLevelOffset = 20;
// Levels 0 and 1.
constexpr std::size_t kNameLengthOffset = 21;
constexpr std::size_t kNameOffset = 22;
// Levels 2 and 3.
constexpr std::size_t kCrcOffset = 21;
constexpr std::size_t kOsOffset = 23;
constexpr std::size_t kLevel2Fixed = 26;
constexpr std::size_t kLevel3Fixed = 32;

// Extended header types.
constexpr unsigned char kExtName = 0x01;
constexpr unsigned char kExtDirectory = 0x02;
constexpr unsigned char kExtWindowsTimes = 0x41;
constexpr unsigned char kExtLargeSizes = 0x42;
constexpr unsigned char kExtUnixMode = 0x50;
constexpr unsigned char kExtUnixTime = 0x54;

std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint64_t Le64(const unsigned char* p) {
  return std::uint64_t{Le32(p)} | (std::uint64_t{Le32(p + 4)} << 32);
}

// MS-DOS date and time, local time as the DOS tools wrote it.
std::int64_t FromDosTime(std::uint32_t value) {
  struct tm t {};
  t.tm_sec = static_cast<int>((value & 0x1F) * 2);
  t.tm_min = static_cast<int>((value >> 5) & 0x3F);
  t.tm_hour = static_cast<int>((value >> 11) & 0x1F);
  t.tm_mday = static_cast<int>((value >> 16) & 0x1F);
  t.tm_mon = static_cast<int>(((value >> 21) & 0x0F)) - 1;
  t.tm_year = static_cast<int>((value >> 25) & 0x7F) + 80;
  t.tm_isdst = -1;
  const std::time_t made = std::mktime(&t);
  return made == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(made);
}

HeaderParse Broken(const std::string& reason) {
  HeaderParse parse;
  parse.kind = Kind::kBroken;
  parse.reason = reason;
  return parse;
}

HeaderParse NeedMore(std::size_t needed) {
  HeaderParse parse;
  parse.kind = Kind::kNeedMore;
  parse.needed = needed;
  return parse;
}

// The Amiga's LHA keeps a file comment after the name, behind a 0 byte.
std::string NameUpToNul(const unsigned char* bytes, std::size_t length) {
  std::size_t end = 0;
  while (end < length && bytes[end] != 0) ++end;
  return std::string(reinterpret_cast<const char*>(bytes), end);
}

// Applies one extended header (type and its data, without the size fields).
void ApplyExtension(LhaHeader& header, unsigned char type, const unsigned char* data,
                           std::size_t length, bool& largeSizes) {
  switch (type) {
    case kExtName:
      header.name = NameUpToNul(data, length);
      break;
    case kExtDirectory:
      header.directory = NameUpToNul(data, length);
      break;
    case kExtWindowsTimes:
      if (length >= 16) {
        // FILETIME: 100 ns steps since 1601; creation first, then modification.
        const std::uint64_t filetime = Le64(data + 8);
        constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
        if (filetime >= kUnixEpoch && header.level < 2) {
          header.mtime = static_cast<std::int64_t>((filetime - kUnixEpoch) / 10000000ULL);
        }
      }
      break;
    case kExtLargeSizes:
      if (length >= 16) {
        header.packedSize = Le64(data);
        header.originalSize = Le64(data + 8);
        largeSizes = true;
      }
      break;
    case kExtUnixMode:
      if (length >= 2) header.unixMode = Le16(data);
      break;
    case kExtUnixTime:
      if (length >= 4) header.mtime = static_cast<std::int32_t>(Le32(data));
      break;
    default:
      break;  // header CRC, attributes, comments, owners, OS/2 extended attributes
  }
}

// The fields that every level keeps at the same place.
HeaderParse CommonFields(const unsigned char* bytes, std::int64_t position, int level) {
  HeaderParse parse;
  LhaHeader& header = parse.header;
  header.level = level;
  header.position = position;
  header.method.assign(reinterpret_cast<const char*>(bytes + kMethodOffset), 5);
  header.originalSize = Le32(bytes + kOriginalOffset);
  return parse;
}

HeaderParse ParseLevel0Or1(const unsigned char* bytes, std::size_t size, std::int64_t position,
                           int level) {
  const std::size_t baseSize = std::size_t{bytes[0]} + 2;
  const std::size_t nameLength = bytes[kNameLengthOffset];
  if (baseSize < kNameOffset + nameLength) return Broken("ヘッダの長さが名前に足りません");
  if (level == 1 && baseSize < kNameOffset + nameLength + 5) {
    return Broken("ヘッダの長さが足りません");
  }
  if (size < baseSize) return NeedMore(baseSize);
  unsigned sum = 0;
  for (std::size_t i = kMethodOffset; i < baseSize; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[1]) return Broken("ヘッダのチェックサムが一致しません");

  HeaderParse parse = CommonFields(bytes, position, level);
  LhaHeader& header = parse.header;
  header.mtime = FromDosTime(Le32(bytes + kTimeOffset));
  header.name = NameUpToNul(bytes + kNameOffset, nameLength);
  const std::size_t afterName = kNameOffset + nameLength;
  if (baseSize >= afterName + 2) {
    header.hasCrc = true;
    header.crc = Le16(bytes + afterName);
  }
  if (baseSize >= afterName + 3) header.os = bytes[afterName + 2];

  std::uint64_t packed = Le32(bytes + kPackedOffset);
  std::size_t headerEnd = baseSize;
  bool largeSizes = false;
  if (level == 0) {
    // LHA for Unix adds its own fields after the OS byte: a version byte, the
    // time and the mode (then the owner).
    if (header.os == 'U' && baseSize >= afterName + 2 + 10) {
      header.mtime = static_cast<std::int32_t>(Le32(bytes + afterName + 4));
      header.unixMode = Le16(bytes + afterName + 8);
    }
  } else {
    // Level 1: the base header ends with the size of the first extended header;
    // the extended headers follow it and count in the "packed" size.
    std::uint64_t next = Le16(bytes + baseSize - 2);
    std::uint64_t extensions = 0;
    while (next != 0) {
      if (next < 3) return Broken("拡張ヘッダのサイズが不正です");
      const std::size_t length = static_cast<std::size_t>(next);
      if (headerEnd + length > kMaxHeaderSize) return Broken("拡張ヘッダが長すぎます");
      if (size < headerEnd + length) return NeedMore(headerEnd + length);
      ApplyExtension(header, bytes[headerEnd], bytes + headerEnd + 1, length - 3, largeSizes);
      extensions += length;
      next = Le16(bytes + headerEnd + length - 2);
      headerEnd += length;
    }
    if (!largeSizes) {
      if (packed < extensions) return Broken("拡張ヘッダがエントリより大きいと宣言されています");
      packed -= extensions;
    }
  }
  if (largeSizes) packed = header.packedSize;
  header.packedSize = packed;
  header.dataPosition = position + static_cast<std::int64_t>(headerEnd);
  parse.kind = Kind::kHeader;
  return parse;
}

HeaderParse ParseLevel2Or3(const unsigned char* bytes, std::size_t size, std::int64_t position,
                           int level) {
  const std::size_t fixed = level == 2 ? kLevel2Fixed : kLevel3Fixed;
  if (size < fixed) return NeedMore(fixed);
  std::uint64_t total = level == 2 ? Le16(bytes) : Le32(bytes + 24);
  if (level == 3 && Le16(bytes) != 4) return Broken("レベル 3 ヘッダの語長が 4 ではありません");
  if (total < fixed) return Broken("ヘッダの長さが足りません");
  if (size < total) return NeedMore(static_cast<std::size_t>(total));

  HeaderParse parse = CommonFields(bytes, position, level);
  LhaHeader& header = parse.header;
  header.packedSize = Le32(bytes + kPackedOffset);
  header.mtime = static_cast<std::int64_t>(Le32(bytes + kTimeOffset));
  header.hasCrc = true;
  header.crc = Le16(bytes + kCrcOffset);
  header.os = bytes[kOsOffset];
  // The chain of extended headers, each ending with the size of the next. It
  // normally ends where the declared header size does; OS-9's LHa declares two
  // bytes fewer than it writes, so the data starts after whichever is later.
  const std::size_t width = level == 2 ? 2 : 4;
  std::uint64_t next = level == 2 ? Le16(bytes + 24) : Le32(bytes + 28);
  std::size_t at = fixed;
  bool largeSizes = false;
  while (next != 0) {
    if (next < 1 + width) return Broken("拡張ヘッダのサイズが不正です");
    if (next > kMaxHeaderSize - at) return Broken("拡張ヘッダが長すぎます");
    const auto length = static_cast<std::size_t>(next);
    if (size < at + length) return NeedMore(at + length);
    ApplyExtension(header, bytes[at], bytes + at + 1, length - 1 - width, largeSizes);
    const unsigned char* nextField = bytes + at + length - width;
    next = width == 2 ? Le16(nextField) : Le32(nextField);
    at += length;
  }
  if (at > total + 2) return Broken("拡張ヘッダがヘッダの長さを超えます");
  total = std::max<std::uint64_t>(total, at);
  header.dataPosition = position + static_cast<std::int64_t>(total);
  parse.kind = Kind::kHeader;
  return parse;
}

}  // namespace

HeaderParse ParseLhaHeader(const unsigned char* bytes, std::size_t size, std::int64_t position) {
  if (size == 0) return NeedMore(1);
  // A 0 byte is the end mark, unless a level 2 header of 256, 512, ... bytes
  // starts here (its size's low byte is 0; most tools pad such a header, but a
  // reader that stopped there would lose the rest without a word).
  const bool level2Here = size > kLevelOffset && bytes[kMethodOffset] == '-' &&
                          bytes[kMethodOffset + 4] == '-' && bytes[kLevelOffset] == 2 &&
                          bytes[1] != 0;
  if (bytes[0] == 0 && !level2Here) {
    HeaderParse parse;
    parse.kind = Kind::kEndMark;
    return parse;
  }
  if (size < kNameOffset) return NeedMore(kNameOffset);
  if (bytes[kMethodOffset] != '-' || bytes[kMethodOffset + 4] != '-') return HeaderParse{};
  const int level = bytes[kLevelOffset];
  HeaderParse parse;
  switch (level) {
    case 0:
    case 1:
      parse = ParseLevel0Or1(bytes, size, position, level);
      break;
    case 2:
    case 3:
      parse = ParseLevel2Or3(bytes, size, position, level);
      break;
    default:
      return Broken("ヘッダのレベル " + std::to_string(level) + " は知られていません");
  }
  // A size beyond the signed range would move the next header backwards.
  if (parse.kind == Kind::kHeader &&
      parse.header.packedSize > static_cast<std::uint64_t>(INT64_MAX)) {
    return Broken("圧縮サイズが不正です");
  }
  return parse;
}

std::string MethodForDisplay(const std::string& method) {
  std::string shown;
  for (const char c : method) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  return shown;
}

}  // namespace unlha32
