// Entry names: what is refused before anything is written, and how the rest split.
#include <gtest/gtest.h>

#include "unlha32/crc16.h"
#include "unlha32/entry_name.h"
#include "unlha32/entry_decoder.h"
#include "unlha32/lha_header.h"
#include "win32/codepage.h"

namespace {

using unlha32::SplitEntryName;

// Turns a UTF-8 literal into the CP932 bytes an archive header holds, so multibyte cases can be
// written readably. The conversion result is dereferenced directly, so it is only given text that
// converts.
std::string Cp932(const char* utf8) { return *win32::Utf8ToCp932(utf8); }

// One accepted name: the raw header bytes, and the components expected once each returned part is
// converted back to UTF-8.
struct SplitCase {
  std::string raw;  // CP932 bytes as the header holds them
  std::vector<std::string> components;  // UTF-8
};

// Separators are '/', '\\' and the 0xFF byte. Empty components and "." components drop out, so
// "dir/" gives one part and "./dir//a.txt" gives two. A leading separator, a UNC prefix or a drive
// letter is stripped, and the rest is kept below the destination.
TEST(SplitEntryName, SplitsAtEverySeparatorButASecondByte) {
  const SplitCase cases[] = {
      {"a.txt", {"a.txt"}},
      {"dir/a.txt", {"dir", "a.txt"}},
      {"dir\\sub\\a.txt", {"dir", "sub", "a.txt"}},
      {"dir\xFFsub\xFF" "a.txt", {"dir", "sub", "a.txt"}},
      {"dir/", {"dir"}},
      {"./dir//a.txt", {"dir", "a.txt"}},
      // 0x5C as the second byte of ソ, 表, 能, 予 belongs to the character.
      {Cp932("ソ表\\能予.txt"), {"ソ表", "能予.txt"}},
      {Cp932("ソ") + "\xFF" + Cp932("表"), {"ソ", "表"}},
      {Cp932("ｶﾀｶﾅ\\ﾃﾞｰﾀ"), {"ｶﾀｶﾅ", "ﾃﾞｰﾀ"}},
      {"a..b/..c", {"a..b", "..c"}},
      // A leading separator or drive: the rest goes below the destination.
      {"/abs", {"abs"}},
      {"\\subdir\\subdir2\\hello.txt", {"subdir", "subdir2", "hello.txt"}},
      {"\xFFMounted Volume\xFFsub\xFF" "a", {"Mounted Volume", "sub", "a"}},
      {"\\\\server\\share\\x", {"server", "share", "x"}},
      {"C:\\x", {"x"}},
      {"c:/x", {"x"}},
      {"C:x", {"x"}},
  };
  for (const auto& c : cases) {
    // The result reports success through ok(). On success it dereferences to the CP932 components,
    // and on failure it gives error().reason.
    auto split = SplitEntryName(c.raw);
    ASSERT_TRUE(split.ok()) << c.raw << ": " << split.error().reason;
    std::vector<std::string> utf8;
    // Components come back in CP932, so each is converted to UTF-8 before the comparison with the
    // expected list.
    for (const auto& part : *split) utf8.push_back(*win32::Cp932ToUtf8(part));
    EXPECT_EQ(utf8, c.components) << c.raw;
  }
}

// A colon after the first component is refused as a stream ("a/b:c", and the second colon of
// "D:C:x"), while "C:x" is a drive. A 256-byte component is one byte past the 255 that the
// 85-kanji case below shows is accepted. "\x81\x20" is a CP932 lead byte followed by a space,
// which cannot be its trail byte.
TEST(SplitEntryName, RefusesNamesThatLeaveTheDestinationOrCannotBeMade) {
  const struct {
    std::string raw;
    const char* why;
  } refused[] = {
      {"", "空"},
      {"..", ".."},
      {"../x", ".."},
      {"..\\x", ".."},
      {"\xFF..\xFFx", ".."},
      {"a\\..\\..\\x", ".."},
      {"a/../b", ".."},
      {"a/..", ".."},
      {"\\..\\x", ".."},
      {"C:..\\x", ".."},
      {"a/b:c", "ストリーム"},
      {"D:C:x", "ストリーム"},
      {".", "ファイル名"},
      {"./", "ファイル名"},
      {"C:\\", "ファイル名"},
      {"a\x01" "b", "制御文字"},
      {"tab\there", "制御文字"},
      {"del\x7f", "制御文字"},
      {"\x81\x20x", "CP932"},
      {"ok\\" + std::string(256, 'a'), "長すぎる"},
  };
  for (const auto& c : refused) {
    auto split = SplitEntryName(c.raw);
    EXPECT_FALSE(split.ok()) << "[" << c.raw << "]";
    if (!split.ok()) {
      // Each reason must contain the row's fragment (for example 空 for an empty name, 制御文字 for
      // control characters), and every reason must also contain 名前.
      EXPECT_NE(split.error().reason.find(c.why), std::string::npos) << split.error().reason;
      EXPECT_NE(split.error().reason.find("名前"), std::string::npos);
    }
  }
  // 100 kanji are 200 bytes in CP932 but 300 in UTF-8, past what a file name holds.
  std::string kanji;
  for (int i = 0; i < 100; ++i) kanji += "表";
  auto longName = SplitEntryName(Cp932(kanji.c_str()));
  ASSERT_FALSE(longName.ok());
  // The reason reports the UTF-8 length: 100 × 3 = 300 bytes, not the 200 CP932 bytes of the
  // header.
  EXPECT_NE(longName.error().reason.find("(300 バイト"), std::string::npos) << longName.error().reason;
  std::string fits;
  // 85 kanji are 85 × 3 = 255 UTF-8 bytes, which is exactly the amount the check lets through.
  for (int i = 0; i < 85; ++i) fits += "表";
  EXPECT_TRUE(SplitEntryName(Cp932(fits.c_str())).ok());
}

TEST(ShortenInTheMiddle, KeepsStartAndEndWithinTheWidth) {
  // A name within the width comes back unchanged. Eleven characters in 10 columns keep 4 at each
  // end around the two-column ellipsis: 4 + 2 + 4 = 10.
  EXPECT_EQ(unlha32::ShortenInTheMiddle("short", 10), "short");
  EXPECT_EQ(unlha32::ShortenInTheMiddle("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(unlha32::ShortenInTheMiddle("abcdefghijk", 10), "abcd…hijk");
  // Full-width characters take two columns and are never cut in half; half-width
  // katakana take one.
  EXPECT_EQ(unlha32::ShortenInTheMiddle("ソ表能予ソ表能予ソ表能予", 10), "ソ表…能予");
  // Half-width katakana count one column each, so four fit on each side as with ASCII. The
  // full-width case above keeps two characters per side, 2 × 2 + 2 + 2 × 2 = 10.
  EXPECT_EQ(unlha32::ShortenInTheMiddle("ｶﾀｶﾅｶﾀｶﾅｶﾀｶﾅ", 10), "ｶﾀｶﾅ…ｶﾀｶﾅ");
  const std::string longName = "dir\\" + std::string(300, 'a') + ".txt";
  const std::string shown = unlha32::ShortenInTheMiddle(longName, unlha32::kShownColumns);
  // rfind(prefix, 0) == 0 checks that the shown text starts with the folder and the first letters
  // of the long component.
  EXPECT_EQ(shown.rfind("dir\\aaa", 0), 0u);
  EXPECT_EQ(shown.substr(shown.size() - 7), "aaa.txt");
  EXPECT_LE(shown.size(), unlha32::kShownColumns + 1);  // the ellipsis: 3 bytes, 2 columns
}

TEST(Crc16, IsTheArchiveChecksum) {
  // The check value of the reflected 0xA001 polynomial, starting from 0, for "123456789". Empty
  // input returns the start value unchanged.
  EXPECT_EQ(unlha32::Crc16(0, "123456789", 9), 0xBB3D);
  EXPECT_EQ(unlha32::Crc16(0, "", 0), 0);
  // Feeding the data in pieces gives the same value.
  EXPECT_EQ(unlha32::Crc16(unlha32::Crc16(0, "1234", 4), "56789", 5), 0xBB3D);
  // Every length and alignment agrees with the bit-by-bit definition.
  std::string data;
  // (i × 131 + 7) mod 256 runs through all 256 byte values in the first 256 steps, because 131 is
  // odd. The 300 bytes therefore contain every byte value.
  for (int i = 0; i < 300; ++i) data += static_cast<char>((i * 131 + 7) & 0xFF);
  // Start offsets 0 to 8 vary the alignment. Lengths grow in steps of 7 up to the end of the data.
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t length = 0; start + length <= data.size(); length += 7) {
      // Reference value: a reflected CRC computed one bit at a time from 0, which Crc16 must match
      // at every start and length.
      std::uint16_t expected = 0;
      for (std::size_t i = start; i < start + length; ++i) {
        expected ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit) {
          expected = (expected & 1) != 0 ? (expected >> 1) ^ 0xA001 : expected >> 1;
        }
      }
      ASSERT_EQ(unlha32::Crc16(0, data.data() + start, length), expected) << start << "+" << length;
    }
  }
}

TEST(LhaHeader, ReadsEveryLevelsFields) {
  // Level 0: size, sum, "-lh5-", sizes, time, attribute, level, name "a", CRC.
  unsigned char level0[] = {23, 0, '-', 'l', 'h', '5', '-', 1, 0, 0, 0, 2, 0, 0, 0,
                            0,  0, 0x21, 0, 0x20, 0, 1, 'a', 0x34, 0x12};
  // Byte 1 of a level 0 header is the 8-bit sum of every byte from index 2 on. It is computed here
  // so the crafted header checks out, and it is stored truncated to 8 bits.
  unsigned sum = 0;
  for (std::size_t i = 2; i < sizeof level0; ++i) sum += level0[i];
  level0[1] = static_cast<unsigned char>(sum);
  // Header size byte 23 plus the two leading bytes makes 25. With the header at offset 100, the
  // data begins at 100 + 25 = 125.
  auto parse = unlha32::ParseLhaHeader(level0, sizeof level0, 100);
  ASSERT_EQ(parse.kind, unlha32::HeaderParse::Kind::kHeader) << parse.reason;
  EXPECT_EQ(parse.header.method, "-lh5-");
  EXPECT_EQ(parse.header.level, 0);
  EXPECT_TRUE(parse.header.hasCrc);
  EXPECT_EQ(parse.header.crc, 0x1234);
  EXPECT_EQ(parse.header.name, "a");
  EXPECT_EQ(parse.header.packedSize, 1u);
  EXPECT_EQ(parse.header.originalSize, 2u);
  EXPECT_EQ(parse.header.dataPosition, 125);
  // Fewer bytes than the header: asks for the rest.
  parse = unlha32::ParseLhaHeader(level0, 22, 0);
  EXPECT_EQ(parse.kind, unlha32::HeaderParse::Kind::kNeedMore);
  EXPECT_EQ(parse.needed, sizeof level0);
  // Flipping the low bit of the sum makes the header Broken, not NotHeader: its shape still
  // matches a header.
  level0[1] ^= 1;
  EXPECT_EQ(unlha32::ParseLhaHeader(level0, sizeof level0, 0).kind,
            unlha32::HeaderParse::Kind::kBroken);
  // sizeof includes the terminating NUL, so the parser sees the text plus one zero byte.
  const unsigned char junk[] = "hello world, this is no header";
  EXPECT_EQ(unlha32::ParseLhaHeader(junk, sizeof junk, 0).kind,
            unlha32::HeaderParse::Kind::kNotHeader);
  // A single zero byte, a header size of 0, is read as the end mark.
  const unsigned char end[] = {0};
  EXPECT_EQ(unlha32::ParseLhaHeader(end, 1, 0).kind, unlha32::HeaderParse::Kind::kEndMark);
  // Control bytes in a method name are shown as \xNN, so a hostile method cannot put raw control
  // characters into a message.
  EXPECT_EQ(unlha32::MethodForDisplay(std::string("-p\x01m-", 5)), "-p\\x01m-");
}

TEST(Decoders, CoverTheMethodsRealToolsWrite) {
  using unlha32::DecoderKind;
  // DecoderFor maps a method id and two sizes, here both 1, to the decoder kind that will unpack
  // the entry.
  for (const char* m : {"-lh0-", "-lz4-", "-pm0-"}) EXPECT_EQ(unlha32::DecoderFor(m, 1, 1), DecoderKind::kStored) << m;
  for (const char* m : {"-lh5-", "-lh6-", "-lh7-"}) EXPECT_EQ(unlha32::DecoderFor(m, 1, 1), DecoderKind::kLibarchive) << m;
  for (const char* m : {"-lh1-", "-lh4-", "-lhx-", "-lz5-", "-lzs-", "-pm1-", "-pm2-"}) {
    EXPECT_EQ(unlha32::DecoderFor(m, 1, 1), DecoderKind::kLhasa) << m;
  }
  // Sizes beyond a level 0 header's 32 bits go to liblhasa, whose sizes are wider.
  EXPECT_EQ(unlha32::DecoderFor("-lh5-", 1, std::uint64_t{1} << 32), DecoderKind::kLhasa);
  // These methods get kUnknown. The crafted archives below show -lh2-, -lh3-, -lk7- and -pm3-
  // refused with ERROR_METHOD.
  for (const char* m : {"-lh2-", "-lh3-", "-lk7-", "-pm3-", "-lh8-"}) {
    EXPECT_EQ(unlha32::DecoderFor(m, 1, 1), DecoderKind::kUnknown) << m;
  }
}

}  // namespace
