/*
 * Checks engine::AppendPath, which joins a component onto a NUL-terminated path held in a char
 * vector. The table test copies each path into a 260-byte buffer that is otherwise all 'x',
 * appends, then checks the joined text and two NULs after it. The cases cover a separator already
 * present, empty parts, and code page 932 characters whose second byte equals the backslash. Two
 * further tests pin the exact capacity, including the doubled terminator, and refuse a buffer that
 * holds no terminator, leaving its contents unchanged.
 */
#include "engine/append_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* what;
  std::string path;
  std::string component;
  std::string expected;
};

// "ソ" is 0x83 0x5C and "表" is 0x95 0x5C in code page 932: their second byte is the
// same byte as "\", but the character is no separator.
const std::string kSo = "\x83\x5C";
// Both characters are kept as raw bytes so AppendPath sees exactly what a code page 932 path
// holds.
const std::string kHyo = "\x95\x5C";

class AppendPathTable : public testing::TestWithParam<Case> {};

TEST_P(AppendPathTable, JoinsWithOneSeparatorAndTwoTerminators) {
  const Case& c = GetParam();
  // Bytes not written stay 'x', so a terminator that is missing or in the wrong place shows up as
  // 'x' rather than as a leftover zero.
  std::vector<char> buffer(260, 'x');
  std::copy(c.path.begin(), c.path.end(), buffer.begin());
  buffer[c.path.size()] = '\0';

  ASSERT_TRUE(engine::AppendPath(buffer, c.component.c_str()));
  EXPECT_EQ(std::string(buffer.data()), c.expected);
  EXPECT_EQ(buffer[c.expected.size()], '\0');
  // The byte after the first terminator is checked separately, because std::string stops at the
  // first NUL.
  EXPECT_EQ(buffer[c.expected.size() + 1], '\0') << "the doubled terminator is missing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendPathTable,
    testing::Values(
        Case{"plain", "C:\\Games", "Foo", "C:\\Games\\Foo"},
        Case{"trailing backslash", "C:\\Games\\", "Foo", "C:\\Games\\Foo"},
        Case{"trailing slash", "C:/Games/", "Foo", "C:/Games/Foo"},
        Case{"drive root", "D:\\", "Foo", "D:\\Foo"},
        Case{"empty path gets no separator", "", "Korvane\\Tavolin", "Korvane\\Tavolin"},
        Case{"empty component adds the separator", "C:\\Games", "", "C:\\Games\\"},
        Case{"empty component on a separator", "C:\\Games\\", "", "C:\\Games\\"},
        Case{"both empty", "", "", ""},
        Case{"name ending in so", "C:\\" + kSo, "Foo", "C:\\" + kSo + "\\Foo"},
        Case{"name ending in hyo", "C:\\" + kHyo, "", "C:\\" + kHyo + "\\"},
        Case{"so then a real separator", "C:\\" + kSo + "\\", "Foo", "C:\\" + kSo + "\\Foo"},
        Case{"half-width katakana are single bytes", "C:\\\xC0\xB3", "Foo",
             "C:\\\xC0\xB3\\Foo"}),
    [](const testing::TestParamInfo<Case>& testInfo) {
      std::string name = testInfo.param.what;
      // Test names may hold only letters, digits and underscores, so each other byte becomes '_';
      // for example "both empty" becomes "both_empty".
      for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The joined path, the separator and both terminators must fit the buffer exactly.
TEST(AppendPath, ExactFitAndOneByteTooLong) {
  std::vector<char> buffer(16, 'x');
  const std::string base = "C:\\abc";  // 6 bytes
  std::copy(base.begin(), base.end(), buffer.begin());
  buffer[base.size()] = '\0';

  // 6 + 1 + 7 + 2 = 16: fits exactly.
  ASSERT_TRUE(engine::AppendPath(buffer, "defghij"));
  EXPECT_EQ(std::string(buffer.data()), "C:\\abc\\defghij");
  // 14 characters fill indexes 0 to 13, so the terminators sit at 14 and 15, the last byte of the
  // buffer.
  EXPECT_EQ(buffer[15], '\0');

  // The successful call above changed the buffer, so the base text is written again before the
  // second attempt.
  std::copy(base.begin(), base.end(), buffer.begin());
  buffer[base.size()] = '\0';
  // One more byte: refused, and the buffer keeps its old text.
  EXPECT_FALSE(engine::AppendPath(buffer, "defghijk"));
  EXPECT_EQ(std::string(buffer.data()), base);
}

TEST(AppendPath, BufferWithoutTerminatorIsRefused) {
  // All four bytes are 'x', with no NUL. AppendPath must find no end to the path, return false and
  // leave every byte as it was.
  std::vector<char> buffer(4, 'x');
  EXPECT_FALSE(engine::AppendPath(buffer, "a"));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "xxxx");
}

}  // namespace
