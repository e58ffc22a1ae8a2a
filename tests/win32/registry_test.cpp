/*
 * Tests the registry calls (RegCreateKeyExA, RegOpenKeyExA, RegQueryValueExA, RegSetValueExA,
 * RegCloseKey) against the Wine-format text hives of a fresh prefix. Each test runs in
 * RegistryTest, which builds on FreshPrefixTest and gathers every report text in reports_ through
 * the report hook. Tests often write user.reg by hand, call the API, and then compare both the
 * results and the file's bytes. WithoutTimes strips the per-run key times so the written file can
 * be compared exactly. The cases cover case-insensitive lookup, value types and escapes, Win32
 * size rules, untouched lines, malformed or unusual hive files, failed saves, concurrent writers
 * and a running wineserver.
 */
#include "win32/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "win32/codepage.h"
#include "win32/faulty_file_system.h"
#include "win32/fresh_prefix.h"
#include "win32/report.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;

// Header lines that a user hive begins with. Expected file texts are built by appending to it, and
// the malformed-hive cases count their line numbers from its four lines.
constexpr const char* kUserHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n";

// A hive's text with the times of its keys taken out ("[key] 1765536000" and
// "#time=..." lines), which change with every run.
std::string WithoutTimes(const std::string& text) {
  // Walks the text one line at a time, newline included, and keeps each line except the time
  // lines. An empty text gives an empty result.
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line with no newline ends at the final character. pos then moves past the end, and
    // the loop stops after this line.
    if (end == std::string::npos) end = text.size() - 1;
    std::string line = text.substr(pos, end + 1 - pos);
    pos = end + 1;
    // rfind with position 0 only matches at the start, so this is a prefix test.
    if (line.rfind("#time=", 0) == 0) continue;
    // line is never empty here, because it always holds at least one character, so line[0] is
    // safe.
    if (line[0] == '[') {
      const std::size_t close = line.rfind("] ");
      // A key line loses its suffix only when everything after the last "] " is digits or the
      // newline. For example, "[Software\\\\Z] 1765536000\n" becomes "[Software\\\\Z]\n". A suffix
      // ending in "\r\n" is kept as it stands.
      if (close != std::string::npos &&
          line.find_first_not_of("0123456789\n", close + 2) == std::string::npos) {
        // The newline is re-added, so a trimmed last line that had none gains one.
        line = line.substr(0, close + 1) + "\n";
      }
    }
    out += line;
  }
  return out;
}
using testing_support::WriteFile;
using win32::Ansi;
using win32_testing::FreshPrefixTest;

// Fixture that starts from a fresh prefix and records every report raised during a test.
class RegistryTest : public FreshPrefixTest {
 protected:
  void SetUp() override {
    FreshPrefixTest::SetUp();
    // Captures only the report text. Tests assert that reports_ is empty, or search the first
    // entry for a path, line number or reason.
    win32::SetReportHook([this](HWND, const std::string&, const std::string& text) {
      reports_.push_back(text);
    });
  }
  // The hook is cleared before the prefix is torn down, so the lambda holding this never outlives
  // the fixture.
  void TearDown() override {
    win32::SetReportHook(nullptr);
    FreshPrefixTest::TearDown();
  }

  // Path of the user hive inside the prefix that the fixture created.
  std::string UserHive() const { return prefix_ + "/user.reg"; }

  // A string value as TRegistry::ReadString reads it; empty when missing.
  static std::string ReadString(HKEY root, const std::string& key, const std::string& name,
                                DWORD* typeOut = nullptr) {
    // On a failed open, this returns "" without touching *typeOut.
    HKEY open = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS) return "";
    DWORD type = 0;
    DWORD size = 0;
    std::string value;
    // The first query passes no buffer and only learns the value's size and type. The second query
    // fetches that many bytes.
    if (RegQueryValueExA(open, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::vector<BYTE> data(size);
      EXPECT_EQ(ERROR_SUCCESS,
                RegQueryValueExA(open, name.c_str(), nullptr, &type, data.data(), &size));
      // Keeps every byte that was returned, terminators included.
      value.assign(reinterpret_cast<const char*>(data.data()), size);
      const bool text = type == REG_SZ || type == REG_EXPAND_SZ;
      // Only REG_SZ and REG_EXPAND_SZ lose a single trailing NUL. Binary, DWORD, type 7 and type 6
      // values keep all their bytes, as the ReadsWhatWineWrites expectations show.
      if (text && !value.empty() && value.back() == '\0') value.pop_back();
    }
    // A missing value leaves type at 0, so callers see 0 together with an empty string.
    if (typeOut != nullptr) *typeOut = type;
    RegCloseKey(open);
    return value;
  }

  // Report texts in the order they were raised. Tests that expect several reports clear it
  // themselves.
  std::vector<std::string> reports_;
};

// The fresh prefix's machine hive already holds ProgramFilesDir. The second lookup shows that key
// paths and value names match in any letter case.
TEST_F(RegistryTest, TheMachineHiveKnowsProgramFiles) {
  DWORD type = 0;
  EXPECT_EQ("C:\\Program Files",
            ReadString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                       "ProgramFilesDir", &type));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ("C:\\Program Files",
            ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\WINDOWS\\currentversion",
                       "programfilesdir"));
}

TEST_F(RegistryTest, CreatesKeysAndStoresEveryType) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // The key and its parents do not exist yet, so the disposition must say the key was created.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0,
                                           nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                           nullptr, &key, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  // A non-ASCII path with backslashes and quotes exercises every string escape the hive writer
  // uses.
  const std::string path = "C:\\" + Ansi("ゲーム") + "\\\"quoted\"";
  const std::string expand = "%ProgramFiles%\\X";
  const DWORD count = 10;
  const BYTE blob[] = {1, 2, 3, 0, 255};
  const std::string lines = "one\r\ntwo";
  // String sizes include the terminator, as Win32 expects. For example, path.size() + 1.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "MyPath", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(path.c_str()),
                                          static_cast<DWORD>(path.size() + 1)));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Other", 0, REG_EXPAND_SZ,
                                          reinterpret_cast<const BYTE*>(expand.c_str()),
                                          static_cast<DWORD>(expand.size() + 1)));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Count", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&count), 4));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof blob));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Lines", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(lines.c_str()),
                                          static_cast<DWORD>(lines.size() + 1)));
  // A null name sets the key's default value, which the hive spells "@". The 8 bytes are "default"
  // plus its NUL.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, nullptr, 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>("default"), 8));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));

  // Wine's own spelling: UTF-16 units outside ASCII as \x escapes, control
  // characters as C escapes.
  EXPECT_EQ(std::string(kUserHeader) +
                "\n[Software\\\\Korvane\\\\Tavolin]\n"
                "\"MyPath\"=\"C:\\\\\\x30b2\\x30fc\\x30e0\\\\\\\"quoted\\\"\"\n"
                "\"Other\"=str(2):\"%ProgramFiles%\\\\X\"\n"
                "\"Count\"=dword:0000000a\n"
                "\"Blob\"=hex:01,02,03,00,ff\n"
                "\"Lines\"=\"one\\r\\ntwo\"\n"
                "@=\"default\"\n",
            WithoutTimes(ReadFile(UserHive())));

  // Read back through a fresh open, in other spellings.
  DWORD type = 0;
  // The key path and value name use other letter cases than the ones written, and must still
  // match.
  EXPECT_EQ(path, ReadString(HKEY_CURRENT_USER, "software\\KORVANE\\tavolin", "mypath", &type));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(expand, ReadString(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", "OTHER", &type));
  EXPECT_EQ(REG_EXPAND_SZ, type);
  EXPECT_EQ(lines, ReadString(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", "Lines", &type));
  EXPECT_EQ(REG_SZ, type);
  // An empty name reads the default value that was written with a null name.
  EXPECT_EQ("default", ReadString(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", ""));

  HKEY open = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0, KEY_READ, &open));
  DWORD number = 0;
  DWORD size = sizeof number;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(open, "count", nullptr, &type,
                                            reinterpret_cast<BYTE*>(&number), &size));
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(10u, number);
  // The buffer is larger than the 5-byte blob. The returned size must shrink to the stored length,
  // not stay at 8.
  BYTE bytes[8];
  size = sizeof bytes;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(open, "Blob", nullptr, &type, bytes, &size));
  EXPECT_EQ(REG_BINARY, type);
  EXPECT_EQ(0, std::memcmp(blob, bytes, sizeof blob));
  EXPECT_EQ(sizeof blob, size);
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(open));

  disposition = 0;
  // Creating the same key again in upper case opens the existing key instead of making a second
  // one.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KORVANE\\TAVOLIN", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  RegCloseKey(key);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryTest, QueryFollowsTheWin32SizeRules) {
  // The hive is written by hand, with key time 1, so the test does not depend on how values are
  // saved.
  WriteFile(UserHive(), std::string(kUserHeader) +
                            "\n[Software\\\\Korvane\\\\Tavolin] 1\n\"MyPath\"=\"C:\\\\Games\"\n");
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0, KEY_READ, &key));
  DWORD size = 0;
  // A query with no buffer reports the size needed. That size is 9: eight characters plus the
  // terminator.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "MyPath", nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(9u, size);  // "C:\Games" and its terminator
  char small[4] = "xyz";
  size = sizeof small;
  // A 4-byte buffer is too small. The call returns ERROR_MORE_DATA with the needed size, and the
  // buffer keeps its old text.
  EXPECT_EQ(ERROR_MORE_DATA,
            RegQueryValueExA(key, "MyPath", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size));
  EXPECT_EQ(9u, size);
  EXPECT_STREQ("xyz", small);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size));
  // A data buffer without a size pointer is refused and not written.
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegQueryValueExA(key, "MyPath", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr));
  // Opened for reading: no writes.
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegSetValueExA(key, "X", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // A handle that has been closed once is no longer valid, so a second close fails.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
}

TEST_F(RegistryTest, KeysExistWhenTheyOrTheirSubkeysAreListed) {
  // Only the deepest key is listed. Its parents Software and Software\Korvane exist only through
  // it.
  WriteFile(UserHive(), std::string(kUserHeader) + "\n[Software\\\\Korvane\\\\Tavolin] 1\n");
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key));
  RegCloseKey(key);
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "software\\korvane", 0, KEY_READ, &key));
  HKEY sub = nullptr;
  // A subkey opens relative to an opened key, not only relative to a root.
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key, "Tavolin", 0, KEY_READ, &sub));
  RegCloseKey(sub);
  RegCloseKey(key);
  // "Korv" is only the start of the name "Korvane". Matching is by whole path component, so the
  // key is not found.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korv", 0, KEY_READ, &key));
  // A failed open sets the output handle to null.
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin\\Deeper", 0, KEY_READ, &key));
}

// Lines as Wine writes them: escapes, every type, options, links, continuations.
TEST_F(RegistryTest, ReadsWhatWineWrites) {
  // A Wine-written hive with a key time, #time and #class lines, \x escapes, a hex line continued
  // with a backslash, hex(1), str(7), an escaped tab in a name, a default value, and a #link key
  // holding a type-6 value.
  WriteFile(UserHive(),
            std::string(kUserHeader) +
                "\n[Software\\\\Korvane\\\\Tavolin] 1765536000\n"
                "#time=1dc6b2d3f4e5a6b\n"
                "#class=\"x\"\n"
                "\"MyPath\"=\"D:\\\\\\x30b2\\x30fc\\x30e0\"\n"
                "\"Long\"=hex:01,02,\\\n"
                "  03,04\n"
                "\"Small\"=dword:0000001f\n"
                "\"Text\"=hex(1):41,00,42,00,00,00\n"
                "\"Multi\"=str(7):\"a\\0b\\0\"\n"
                "\"Tab\\tName\"=\"x\\ty\"\n"
                "\"\\x30bf\"=\"\\x30bf0\"\n"
                "@=\"default\"\n"
                "\n[Software\\\\Wine\\\\Link] 1765536000\n"
                "#time=1dc6b2d3f4e5a6b\n"
                "#link\n"
                "\"SymbolicLinkValue\"=hex(6):5c,00\n");
  const std::string key = "Software\\Korvane\\Tavolin";
  DWORD type = 0;
  EXPECT_EQ("D:\\" + Ansi("ゲーム"), ReadString(HKEY_CURRENT_USER, key, "MyPath"));
  // The continued hex line is joined, so all four bytes come back as one REG_BINARY value.
  EXPECT_EQ(std::string("\x01\x02\x03\x04"), ReadString(HKEY_CURRENT_USER, key, "Long", &type));
  EXPECT_EQ(REG_BINARY, type);
  // A DWORD reads as four little-endian bytes: 0x1f becomes "\x1F\0\0\0".
  EXPECT_EQ(std::string("\x1F\0\0\0", 4), ReadString(HKEY_CURRENT_USER, key, "Small", &type));
  EXPECT_EQ(REG_DWORD, type);
  // hex(1) holds the string as UTF-16 bytes. It reads back as REG_SZ in the ANSI code page, so the
  // result is "AB".
  EXPECT_EQ("AB", ReadString(HKEY_CURRENT_USER, key, "Text", &type));
  EXPECT_EQ(REG_SZ, type);
  // Type 7 is not a type whose trailing NUL ReadString strips, so all 10 bytes are compared.
  EXPECT_EQ(std::string("a\0\0\0b\0\0\0\0\0", 10), ReadString(HKEY_CURRENT_USER, key, "Multi", &type));
  EXPECT_EQ(7u, type);
  EXPECT_EQ("x\ty", ReadString(HKEY_CURRENT_USER, key, "Tab\tName"));
  // The escape takes four hex digits, so the "0" after it is a plain character. The name matches
  // Ansi("タ").
  EXPECT_EQ(Ansi("タ") + "0", ReadString(HKEY_CURRENT_USER, key, Ansi("タ")));
  EXPECT_EQ("default", ReadString(HKEY_CURRENT_USER, key, ""));
  EXPECT_EQ(std::string("\\\0", 2), ReadString(HKEY_CURRENT_USER, "Software\\Wine\\Link",
                                               "SymbolicLinkValue", &type));
  EXPECT_EQ(6u, type);
  EXPECT_TRUE(reports_.empty());
}

// Every line but the one key or value the installer writes stays as it was,
// byte for byte: Wine's own file is not rewritten.
TEST_F(RegistryTest, ChangesOnlyItsOwnLines) {
  // This hive has a CRLF key line, a hex value continued over two lines and spaces around "=". A
  // rewrite of the whole file would change all of these.
  const std::string before = std::string(kUserHeader) +
                             "\n[Software\\\\A] 1765536000\r\n"
                             "#time=1dc6b2d3f4e5a6b\n"
                             "\"Keep\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\n"
                             "  18\n"
                             "\"Old\"=\"1\"\n"
                             "\n[Software\\\\Z] 1765536000\n"
                             "#time=1dc6b2d3f4e5a6b\n"
                             "\"Odd spacing\" = \"x\"\n";
  WriteFile(UserHive(), before);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  std::string after = ReadFile(UserHive());
  // The old text must survive as an exact prefix of the new file.
  ASSERT_EQ(0u, after.find(before)) << after;
  // Nothing but the new key's section is appended after it.
  EXPECT_EQ("\n[Software\\\\Korvane\\\\Tavolin]\n", WithoutTimes(after.substr(before.size())));

  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_ALL_ACCESS, &key));
  // Changing "Old" replaces only its own line. The new value goes directly after it, at the end of
  // that key's values.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Old", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>("3"), 2));
  RegCloseKey(key);
  std::string expected = after;
  // 10 is the length of "\"Old\"=\"1\"\n".
  expected.replace(expected.find("\"Old\"=\"1\"\n"), 10, "\"Old\"=\"2\"\n\"New\"=\"3\"\n");
  EXPECT_EQ(expected, ReadFile(UserHive()));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryTest, AMalformedHiveIsReportedWithItsLineAndNeverOverwritten) {
  struct Case {
    std::string text;
    int line;
  };
  const std::string h = kUserHeader;  // four lines
  const Case kCases[] = {
      {"REGEDIT4\n\n[Software]\n", 1},
      {h + "\"x\"=\"y\"\n", 5},
      {h + "[Software] 1\n\"x\"=\"unterminated\n", 6},
      {h + "[Software] 1\n\"x\"=dword:123456789\n", 6},
      {h + "[Software] 1\n\"x\"=hex:1,2\n", 6},
      {h + "[Software] 1\n\"x\"=other:1\n", 6},
      {h + "[Software] 1\n\"x\"\"y\"\n", 6},
      {h + "[Software\n", 5},
      {h + "[Software] yesterday\n", 5},
      {h + "[Software] 1\n\"x\"=\"y\" trailing\n", 6},
      {h + "[Software] 1\n\"x\"=\"\xFF\"\n", 6},
      {h + "[Software] 1\nstray text\n", 6},
      {h + "[Software] 1\n\"x\"=hex:01,\\\n", 6},
  };
  for (const Case& c : kCases) {
    reports_.clear();
    WriteFile(UserHive(), c.text);
    HKEY key = nullptr;
    // Both a create and an open must refuse the hive instead of treating it as empty.
    EXPECT_EQ(ERROR_BAD_FORMAT,
              RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr))
        << c.text;
    EXPECT_EQ(ERROR_BAD_FORMAT, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key));
    // The broken file stays byte for byte as it was, so nothing the user had is lost.
    EXPECT_EQ(c.text, ReadFile(UserHive()));
    ASSERT_FALSE(reports_.empty()) << c.text;
    // The report names the hive in "path:line:" form, for example ".../user.reg:6:".
    const std::string where = UserHive() + ":" + std::to_string(c.line) + ":";
    EXPECT_NE(std::string::npos, reports_[0].find(where)) << reports_[0];
  }
}

TEST_F(RegistryTest, AFailedSaveKeepsTheOldHive) {
  const std::string before = std::string(kUserHeader) + "\n[Software\\\\Old] 1\n\"A\"=\"1\"\n";
  WriteFile(UserHive(), before);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Old", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  {
    // The fault injection is scoped to this block, so the final save after it runs without faults.
    win32_testing::FaultyFileSystem faulty;
    faulty.FillDiskAfter(10);
    // The first save fails while writing, the second when renaming into user.reg. Each failure
    // must give ERROR_WRITE_FAULT.
    EXPECT_EQ(ERROR_WRITE_FAULT,
              RegSetValueExA(key, "B", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2));
    // -1 turns the disk-full fault off, so that only the rename fault applies.
    faulty.FillDiskAfter(-1);
    faulty.FailCall("rename", "user.reg", EIO);
    EXPECT_EQ(ERROR_WRITE_FAULT,
              RegSetValueExA(key, "B", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2));
  }
  // After both failures the hive still holds the old text.
  EXPECT_EQ(before, ReadFile(UserHive()));
  // A failed save leaves no ".tmp" file behind in the prefix.
  for (const auto& entry : fs::directory_iterator(prefix_)) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
  }
  // One report is expected for each failed save.
  EXPECT_EQ(2u, reports_.size());
  // With the faults gone, the same call succeeds and appends only B's line to the old key.
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "B", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2));
  EXPECT_EQ(before + "\"B\"=\"2\"\n", ReadFile(UserHive()));
  RegCloseKey(key);
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNoValue) {
  constexpr int kProcesses = 4;
  constexpr int kValues = 10;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child process writes its own ten values into the same key at the same time as the
    // others.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HKEY key = nullptr;
      bool ok = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
      for (int v = 0; ok && v < kValues; ++v) {
        const std::string name = "P" + std::to_string(p) + "V" + std::to_string(v);
        ok = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(name.c_str()),
                            static_cast<DWORD>(name.size() + 1)) == ERROR_SUCCESS;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // A child that crashed or had a failed call is reported here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All 40 values must be present. This fails if one process's save overwrote another's changes.
  for (int p = 0; p < kProcesses; ++p) {
    for (int v = 0; v < kValues; ++v) {
      const std::string name = "P" + std::to_string(p) + "V" + std::to_string(v);
      EXPECT_EQ(name, ReadString(HKEY_CURRENT_USER, "Software\\Race", name));
    }
  }
}

TEST_F(RegistryTest, AMissingOrBlankHiveIsEmptyAndIsWrittenWithItsHeader) {
  // A file of blank and comment lines has no header; a key appended to it as it
  // stands would have made a file that no reader takes, this one included.
  for (const char* content : {static_cast<const char*>(nullptr), "", "\n", "\n;; notes\n\n",
                              ";; WINE REGISTRY Version 2 in a comment is no header\n"}) {
    // The trace names the case in any failure, and "missing" stands for no file at all.
    SCOPED_TRACE(content == nullptr ? "missing" : content);
    fs::remove(UserHive());
    // The missing case only removes the file. The others write text that has no header line.
    if (content != nullptr) WriteFile(UserHive(), content);
    HKEY key = nullptr;
    // Such a hive counts as empty, so even "Software" is not found, and no format error is raised.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const BYTE value[] = "C:\\Games";
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "MyPath", 0, REG_SZ, value, sizeof value));
    RegCloseKey(key);
    // The file is rewritten from the header, not appended to the old blank or comment lines.
    EXPECT_EQ(std::string(kUserHeader) + "\n[Software\\\\Korvane\\\\Tavolin]\n\"MyPath\"=\"C:\\\\Games\"\n",
              WithoutTimes(ReadFile(UserHive())));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", "MyPath"), "C:\\Games");
  }
}

TEST_F(RegistryTest, RefusesBadArguments) {
  HKEY key = nullptr;
  // A value that is neither a root key nor an opened handle is refused before the path is looked
  // at.
  EXPECT_EQ(ERROR_INVALID_HANDLE,
            RegOpenKeyExA(reinterpret_cast<HKEY>(0x42), "x", 0, KEY_READ, &key));
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // REG_DWORD needs four bytes, so two bytes are an invalid parameter.
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegSetValueExA(key, "D", 0, REG_DWORD, reinterpret_cast<const BYTE*>("ab"), 2));
  // A byte that cannot be converted to the hive's text is refused with
  // ERROR_NO_UNICODE_TRANSLATION.
  EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION,
            RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const BYTE*>("\x80"), 2));
  RegCloseKey(key);
  // Key names containing such bytes are refused as invalid parameters, and no key is created for
  // them.
  for (const char* name : {"Software\x80", "\x81"}) {
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, 0,
                                                       KEY_ALL_ACCESS, nullptr, &key, nullptr))
        << name;
  }
  // Only Software\T reaches the file. None of the refused calls added a key or value.
  EXPECT_EQ(std::string(kUserHeader) + "\n[Software\\\\T]\n", WithoutTimes(ReadFile(UserHive())));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryTest, TheRootKeyCanHoldValues) {
  // A value set directly on the root handle needs no subkey.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(HKEY_CURRENT_USER, "Top", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>("level"), 6));
  // The root key is written as "[]". Reading it back with an empty path and a lowercase name finds
  // it.
  EXPECT_EQ(std::string(kUserHeader) + "\n[]\n\"Top\"=\"level\"\n", WithoutTimes(ReadFile(UserHive())));
  EXPECT_EQ("level", ReadString(HKEY_CURRENT_USER, "", "top"));
  EXPECT_TRUE(reports_.empty());
}

// A FIFO, a device or a giant in the hive's place is named and not read: a
// FIFO would hang the reader, a link to /dev/zero would fill the memory.
TEST_F(RegistryTest, RefusesHiveFilesThatAreNoRegularFilesOrTooLarge) {
  // Each case pairs a way to make a bad hive with the reason that the single report must contain.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case kCases[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644)); }, "no regular file"},
      {"device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, "no regular file"},
      {"folder", [](const std::string& path) { fs::create_directory(path); }, "no regular file"},
      {"giant",
       [](const std::string& path) {
         WriteFile(path, kUserHeader);
         // Makes the file one byte more than 256 MiB (256 << 20). The file is sparse, so it costs
         // no disk space.
         fs::resize_file(path, (std::uintmax_t{256} << 20) + 1);  // sparse, no disk used
       },
       "larger"},
  };
  for (const Case& c : kCases) {
    reports_.clear();
    // remove_all is needed because the folder case leaves a directory behind.
    fs::remove_all(UserHive());
    c.make(UserHive());
    HKEY key = nullptr;
    // Both calls fail on the same file, but only one report is expected in total.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key)) << c.name;
    EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr))
        << c.name;
    ASSERT_EQ(1u, reports_.size()) << c.name;
    EXPECT_NE(std::string::npos, reports_[0].find(UserHive())) << reports_[0];
    EXPECT_NE(std::string::npos, reports_[0].find(c.reason)) << reports_[0];
  }
  // Removes whatever this loop's last case left in the hive's place.
  fs::remove_all(UserHive());
}

// A listening wineserver owns the files: a new key is left to `wine reg add`
// (absent here, so the key is left out), values are refused, reading goes on.
TEST_F(RegistryTest, WritesNothingWhileAWineserverHoldsThePrefix) {
  const std::string before = std::string(kUserHeader) + "\n[Software\\\\Korvane\\\\Tavolin] 1\n\"MyPath\"=\"C:\\\\Games\"\n";
  WriteFile(UserHive(), before);
  // The machine hive is compared at the end, because the new key below is requested under
  // HKEY_LOCAL_MACHINE.
  const std::string machineBefore = ReadFile(prefix_ + "/system.reg");
  // While this object exists, the prefix has a listening wineserver.
  win32_testing::FakeWineserver server(prefix_);
  const std::string noWine = testing_support::MakeTempDir("nowine");
  // PATH points to an empty directory, so no wine command can be found for adding the key.
  win32_testing::ScopedEnvironment path("PATH", noWine);

  // Reading works as usual while the server holds the prefix.
  EXPECT_EQ("C:\\Games", ReadString(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", "MyPath"));
  HKEY key = nullptr;
  DWORD disposition = 0;
  // The create call still succeeds and reports a new key, but nothing is written for it.
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  // Setting a value under the server is refused with ERROR_ACCESS_DENIED.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2));
  RegCloseKey(key);
  // Neither the user hive nor the machine hive changed, and no report was raised.
  EXPECT_EQ(before, ReadFile(UserHive()));
  EXPECT_EQ(machineBefore, ReadFile(prefix_ + "/system.reg"));
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
