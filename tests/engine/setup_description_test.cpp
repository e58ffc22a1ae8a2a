/*
 * Reads setup description bytes in two ways and checks the result: ReadSetupDescription opens the
 * relative name "Setup.dat" in the current directory, and ParseSetupDescription takes the bytes
 * directly. Each result is checked for the package name from the first line, the volume count read
 * after it, the out-of-range flag and the count text. A table of parameterized cases covers line
 * ends, truncation, end marks, signs and 32-bit limits. Separate tests cover a missing file, a
 * folder in the file's place, and the name check IsUsablePackageName.
 */
#include "engine/setup_description.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "support/temp_home.h"

namespace {

struct Case {
  const char* what;
  std::string fileBytes;  // as stored on disk; the reading drops CR and stops at 0x1A
  std::string name;
  // Expected VolumeCount; INT32_MIN together with outOfRange set marks a count that does not fit
  // in 32 bits.
  std::int32_t count;
  bool outOfRange = false;
  std::string countText = {};  // as the file writes it; empty: the count's own digits
};

const std::string k259(259, 'N');
const std::string k300(300, 'L');

class SetupDescriptionFile : public testing::TestWithParam<Case> {};

// Each case goes through the real file in text mode, so the CR and 0x1A rules of
// the reading are tested together with the parse.
TEST_P(SetupDescriptionFile, ReadsNameAndCount) {
  const Case& c = GetParam();
  const std::string dir = testing_support::MakeTempDir("setupdat");
  // The reader is given only the relative name, so the file is written byte for byte and the
  // process then moves into its folder; the directory is not changed back afterwards.
  testing_support::WriteFile(dir + "/Setup.dat", c.fileBytes);
  ASSERT_EQ(chdir(dir.c_str()), 0);

  const engine::SetupDescription d = engine::ReadSetupDescription("Setup.dat");
  EXPECT_EQ(d.PackageName, c.name);
  EXPECT_EQ(d.VolumeCount, c.count);
  EXPECT_EQ(d.CountOutOfRange, c.outOfRange);
  // CountText is compared only where a case gives it, so most cases leave it unchecked.
  if (!c.countText.empty()) {
    EXPECT_EQ(d.CountText, c.countText);
  }
}

// The count is read from where the name's reading stopped, not from the next line. A 300-byte line
// keeps 259 bytes and leaves 41 letters, which give count 0. 259 bytes followed by "  12 rest"
// give 12. In both cases the 5 below is never read. After 0x1A nothing more is read, so the count
// falls to 0. A NUL cuts the name, yet the count line still gives 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupDescriptionFile,
    testing::Values(
        Case{"lf", "Foo\n3\n", "Foo", 3},
        Case{"crlf", "Foo\r\n3\r\n", "Foo", 3},
        Case{"cr inside the name is removed", "Fo\ro\n2\n", "Foo", 2},
        Case{"name only without line end", "Foo", "Foo", 0},
        Case{"blanks are kept", " Foo \t\n1", " Foo \t", 1},
        Case{"japanese name", "\x83\x5C\x83\x74\x83\x67\n2\n", "\x83\x5C\x83\x74\x83\x67", 2},
        Case{"empty file", "", "", 0},
        Case{"empty first line", "\n\n  7\n", "", 7},
        Case{"259 bytes then lf", k259 + "\n5\n", k259, 5},
        Case{"longer line is cut at 259 bytes", k300 + "\n5\n", std::string(259, 'L'), 0},
        Case{"number right after the cut", k259 + "  12 rest\n5\n", k259, 12},
        Case{"ctrl-z ends the name", "Fo\x1Ao\n3\n", "Fo", 0},
        Case{"ctrl-z before the count", "Foo\n\x1A" "3\n", "Foo", 0},
        Case{"minus one", "Foo\n-1\n", "Foo", -1},
        Case{"plus sign", "Foo\n+4\n", "Foo", 4},
        Case{"blanks and empty lines before", "Foo\n \t\n\v\f  9", "Foo", 9},
        Case{"word after the number", "Foo\n3 disks\n", "Foo", 3},
        Case{"sign without digit", "Foo\n- 3\n", "Foo", 0},
        Case{"letter first", "Foo\nx3\n", "Foo", 0},
        Case{"int max", "Foo\n2147483647\n", "Foo", INT32_MAX},
        Case{"int min", "Foo\n-2147483648\n", "Foo", INT32_MIN},
        Case{"one above int max", "Foo\n2147483648\n", "Foo", INT32_MIN, true, "2147483648"},
        Case{"far beyond the range", "Foo\n99999999999999999999999\n", "Foo", INT32_MIN, true,
             "99999999999999999999999"},
        Case{"digits beyond the message's room", "Foo\n-" + std::string(40, '9') + "\n", "Foo", INT32_MIN, true,
             "-" + std::string(31, '9') + "..."},
        Case{"leading zeros are shown as written", "Foo\n+007\n", "Foo", 7, false, "+007"},
        Case{"nul inside the name ends it", std::string("Fo\0o\n3\n", 7), "Fo", 3}),
    [](const testing::TestParamInfo<Case>& testInfo) {
      // Test names may hold only letters, digits and underscores, so every other byte of the
      // description becomes '_'.
      std::string name = testInfo.param.what;
      for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// With no Setup.dat in a fresh folder the reader returns an empty name and count 0 rather than
// failing.
TEST(SetupDescription, MissingFileGivesTheDefaults) {
  ASSERT_EQ(chdir(testing_support::MakeTempDir("nosetupdat").c_str()), 0);
  const engine::SetupDescription d = engine::ReadSetupDescription("Setup.dat");
  EXPECT_EQ(d.PackageName, "");
  EXPECT_EQ(d.VolumeCount, 0);
}

// A directory called Setup.dat cannot be read as a file, so the result equals that of a missing
// one.
TEST(SetupDescription, FolderOfThatNameGivesTheDefaults) {
  const std::string dir = testing_support::MakeTempDir("setupdatdir");
  testing_support::WriteFile(dir + "/Setup.dat/inner", "Foo\n3\n");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const engine::SetupDescription d = engine::ReadSetupDescription("Setup.dat");
  EXPECT_EQ(d.PackageName, "");
  EXPECT_EQ(d.VolumeCount, 0);
}

// The bytes are parsed in memory. 100000 blanks before the digits and no line end after them still
// give 42, so leading white space is skipped with no length limit.
TEST(SetupDescription, LongCountAfterMuchWhiteSpaceIsStillRead) {
  const std::string bytes = "Foo\n" + std::string(100000, ' ') + "42";
  EXPECT_EQ(engine::ParseSetupDescription(bytes).VolumeCount, 42);
}

}  // namespace

namespace {

// A name is usable only as a single folder name. Dot names, either slash, a drive colon, a tab, a
// lone lead byte, bytes that are not CP932, and wildcards are refused; blanks at the ends are
// allowed.
TEST(PackageName, OnlyFolderNamesAreUsable) {
  const struct {
    std::string name;
    bool usable;
  } cases[] = {
      {"Foo", true},
      {"\x83\x5E\x83\x94\x83\x48\x83\x8A\x83\x93", true},  // タヴォリン
      {"\x83\x5C\x83\x74\x83\x67", true},                  // ソフト: 0x5C only as a second byte
      {" Foo ", true},
      {"..", false},
      {".", false},
      {"a\\b", false},
      {"a/b", false},
      {"C:x", false},
      {"a\tb", false},
      {"\x83", false},      // a lead byte alone
      {"\xFF\xFE", false},  // no CP932 at all
      {"a*b", false},       // wildcards: no folder is named so
      {"a?", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::IsUsablePackageName(c.name), c.usable) << c.name;
  }
}

}  // namespace
