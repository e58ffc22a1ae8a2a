/*
 * Tests the kernel calls of the Win32 layer against a fresh prefix per test. They check the
 * Windows paths and sizes returned, how buffers that are too small are handled and which last
 * error is set, and the host files that the calls read or write through ToHostPath. The WinExec
 * tests run small shell scripts and wait for the files they write, since the started programs run
 * on their own.
 */
#include "win32/kernel.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_home.h"
#include "win32/codepage.h"
#include "win32/faulty_file_system.h"
#include "win32/fresh_prefix.h"
#include "win32/paths.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;
using win32::Ansi;
using win32_testing::FreshPrefixTest;
using win32_testing::ScopedCurrentDirectory;

class KernelTest : public FreshPrefixTest {
 protected:
  void SetUp() override {
    FreshPrefixTest::SetUp();
    // Canonical, so comparisons with ToHostPath results are not thrown off by symbolic links in
    // the temporary prefix.
    c_ = fs::canonical(DriveC()).string();
  }
  std::string c_;
};

TEST_F(KernelTest, DirectoriesAreTheWindowsOnesAndMapIntoThePrefix) {
  char buffer[MAX_PATH];
  // 16 is the length of "C:\WINDOWS\TEMP\" without its terminator.
  ASSERT_EQ(16u, GetTempPathA(sizeof buffer, buffer));
  EXPECT_STREQ("C:\\WINDOWS\\TEMP\\", buffer);
  EXPECT_EQ(c_ + "/windows/temp", *win32::ToHostPath(buffer));
  ASSERT_EQ(10u, GetWindowsDirectoryA(buffer, sizeof buffer));
  EXPECT_STREQ("C:\\WINDOWS", buffer);
  EXPECT_EQ(c_ + "/windows", *win32::ToHostPath(buffer));
}

TEST_F(KernelTest, DirectoryCallsWriteNothingIntoASmallBuffer) {
  char buffer[10];
  std::memset(buffer, 'x', sizeof buffer);
  // When the buffer is too small, the size needed with the terminator comes back (17 and 11), and
  // the buffer keeps its 'x' bytes.
  EXPECT_EQ(17u, GetTempPathA(sizeof buffer, buffer));
  EXPECT_EQ(11u, GetWindowsDirectoryA(buffer, 10));
  EXPECT_EQ(std::string(10, 'x'), std::string(buffer, 10));
  char exact[11];
  // With exactly 11 bytes the string fits, and only its length 10 comes back.
  EXPECT_EQ(10u, GetWindowsDirectoryA(exact, sizeof exact));
  EXPECT_STREQ("C:\\WINDOWS", exact);
}

TEST_F(KernelTest, ModuleFileNameIsTheProgramOnDriveZ) {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, MAX_PATH);
  EXPECT_EQ(length, std::strlen(buffer));
  EXPECT_EQ(0, std::strncmp(buffer, "Z:\\", 3)) << buffer;
  EXPECT_EQ(fs::canonical("/proc/self/exe").string(), *win32::ToHostPath(buffer));
  char small[8];
  // Unlike the calls above, this one fills the small buffer: it returns the buffer size 8, ends
  // the cut name at byte 7 and sets ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(8u, GetModuleFileNameA(nullptr, small, sizeof small));
  EXPECT_EQ('\0', small[7]);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

TEST_F(KernelTest, ShortPathNames) {
  WriteFile(c_ + "/Program Files/Korvane/Tavolin Game.exe", "x");
  char buffer[MAX_PATH];
  const DWORD length =
      GetShortPathNameA("C:\\Program Files\\Korvane\\Tavolin Game.exe", buffer, sizeof buffer);
  // "Program Files" and "Tavolin Game.exe" become ~1 names, while "Korvane" already fits eight
  // characters and keeps its case.
  EXPECT_STREQ("C:\\PROGRA~1\\Korvane\\TAVOLI~1.EXE", buffer);
  EXPECT_EQ(std::strlen(buffer), length);
  char small[5] = "abc";
  // A buffer that is too small stays untouched and the needed size with terminator comes back.
  EXPECT_EQ(length + 1,
            GetShortPathNameA("C:\\Program Files\\Korvane\\Tavolin Game.exe", small, sizeof small));
  EXPECT_STREQ("abc", small);
  EXPECT_EQ(0u, GetShortPathNameA("C:\\Program Files\\Nothing", buffer, sizeof buffer));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(KernelTest, DeleteFileDeletesFilesOnly) {
  WriteFile(c_ + "/del/File.txt", "x");
  // The upper-case Windows path finds del/File.txt, so lookup ignores case.
  EXPECT_EQ(TRUE, DeleteFileA("C:\\DEL\\FILE.TXT"));
  EXPECT_FALSE(testing_support::Exists(c_ + "/del/File.txt"));
  EXPECT_EQ(FALSE, DeleteFileA("C:\\DEL\\FILE.TXT"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // A folder is refused with ERROR_ACCESS_DENIED and is left in place; an unknown drive gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(FALSE, DeleteFileA("C:\\DEL"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(fs::is_directory(c_ + "/del"));
  EXPECT_EQ(FALSE, DeleteFileA("Q:\\x"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST_F(KernelTest, OldFileCallsWriteAWholeFile) {
  const std::string text = "[Setup]\r\n";
  HFILE file = _lcreat("C:\\WINDOWS\\SETUP.INI", 0);
  ASSERT_NE(HFILE_ERROR, file);
  EXPECT_EQ(text.size(), _lwrite(file, text.data(), static_cast<UINT>(text.size())));
  EXPECT_EQ(0, _lclose(file));
  EXPECT_EQ(text, ReadFile(c_ + "/windows/SETUP.INI"));
  // The lower-case name opens the same SETUP.INI, and _lcreat empties it.
  file = _lcreat("c:\\windows\\setup.ini", 0);
  ASSERT_NE(HFILE_ERROR, file);
  EXPECT_EQ(0, _lclose(file));
  EXPECT_EQ("", ReadFile(c_ + "/windows/SETUP.INI"));
  EXPECT_EQ(HFILE_ERROR, _lcreat("Q:\\SETUP.INI", 0));
  EXPECT_EQ(HFILE_ERROR, _lcreat("C:\\no\\such\\folder\\SETUP.INI", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(KernelTest, OldFileCallsReportAFullDisk) {
  win32_testing::FaultyFileSystem faulty;
  // Four bytes of budget make the first write short and the next one fail with ENOSPC; the test
  // expects _lwrite to report the whole 9-byte write as HFILE_ERROR with ERROR_DISK_FULL.
  faulty.FillDiskAfter(4);
  HFILE file = _lcreat("C:\\WINDOWS\\SETUP.INI", 0);
  ASSERT_NE(HFILE_ERROR, file);
  EXPECT_EQ(static_cast<UINT>(HFILE_ERROR), _lwrite(file, "123456789", 9));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
  EXPECT_EQ(0, _lclose(file));
  faulty.FailCall("open", "LOCKED", EACCES);
  EXPECT_EQ(HFILE_ERROR, _lcreat("C:\\WINDOWS\\LOCKED.INI", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

TEST_F(KernelTest, FileExistsOnlyForFiles) {
  WriteFile(c_ + "/fe/Setup.dat", "x");
  fs::create_directories(c_ + "/fe/Folder");
  fs::create_symlink("Setup.dat", c_ + "/fe/link.dat");
  // The relative cases are resolved against c_/fe.
  ScopedCurrentDirectory cwd(c_ + "/fe");
  struct Case {
    std::string path;
    bool exists;
  };
  const Case kCases[] = {
      {"Setup.dat", true},      {"SETUP.DAT", true},       {"C:\\fe\\setup.dat", true},
      {"link.dat", true},       {"Folder", false},         {"C:\\fe", false},
      {"missing.dat", false},   {"Q:\\Setup.dat", false},  {"bad\x80.dat", false},
      {"", false},
  };
  // A symbolic link to a file counts, folders do not, and an empty name or bytes that are not
  // CP932 give false.
  for (const Case& c : kCases) EXPECT_EQ(c.exists, FileExists(c.path)) << c.path;
}

TEST(ExtractFilePath, KeepsTheFolderAndItsSeparator) {
  struct Case {
    std::string path;
    std::string folder;
  };
  const Case kCases[] = {
      {"Z:\\media\\cdrom\\SETUP.EXE", "Z:\\media\\cdrom\\"},
      {"C:\\", "C:\\"},
      {"C:SETUP.EXE", "C:"},
      {"SETUP.EXE", ""},
      {"", ""},
      {"C:\\" + Ansi("ソフト") + "\\a.exe", "C:\\" + Ansi("ソフト") + "\\"},
      {"C:\\" + Ansi("表") + "x", "C:\\"},          // the 0x5C of 表 is no separator
      {"C:\\dir\\" + Ansi("ソ"), "C:\\dir\\"},
      {"a/b", ""},                                  // "/" is not a separator here
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.folder, ExtractFilePath(c.path)) << win32::Cp932ForDisplay(c.path);
  }
}

// Waits until path exists; a started program runs on its own time.
bool Eventually(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (testing_support::Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(KernelTest, WinExecStartsAProgramDetachedWithItsArguments) {
  const std::string dir = testing_support::MakeTempDir("exec");
  const std::string out = dir + "/out.txt";
  const std::string script = c_ + "/windows/writer";
  // The script writes a .part file and renames it, so Eventually never sees a half-written file.
  WriteFile(script, "#!/bin/sh\necho \"$#:$1:$2\" > \"" + out + ".part\"; mv \"" + out +
                        ".part\" \"" + out + "\"\n");
  fs::permissions(script, fs::perms::owner_all);
  // WinExec returns more than 31 on success. The upper-case name finds "writer" in the Windows
  // folder, and the quoted words arrive as one argument, so the script prints "2:-o:two words".
  EXPECT_GT(WinExec("WRITER -o \"two words\"", SW_HIDE), 31u);
  ASSERT_TRUE(Eventually(out));
  EXPECT_EQ("2:-o:two words\n", ReadFile(out));
}

TEST_F(KernelTest, WinExecPassesOnNoOtherDescriptors) {
  const std::string dir = testing_support::MakeTempDir("exec");
  const std::string out = dir + "/fds.txt";
  // Without O_CLOEXEC this descriptor would stay open in a child process unless WinExec closes it.
  const int inherited = ::open((dir + "/held").c_str(), O_WRONLY | O_CREAT, 0644);  // no O_CLOEXEC
  ASSERT_GT(inherited, 2);
  WriteFile(c_ + "/windows/lister", "#!/bin/sh\nls /proc/$$/fd > \"" + out + ".part\"; mv \"" +
                                        out + ".part\" \"" + out + "\"\n");
  fs::permissions(c_ + "/windows/lister", fs::perms::owner_all);
  ASSERT_GT(WinExec("lister", SW_HIDE), 31u);
  ASSERT_TRUE(Eventually(out));
  ::close(inherited);
  const std::string fds = ReadFile(out);
  // A newline is put before the listing so the first line is matched too, and both sides are
  // wrapped in newlines so descriptor 3 does not match 13.
  EXPECT_EQ(std::string::npos, ("\n" + fds).find("\n" + std::to_string(inherited) + "\n")) << fds;
}

TEST_F(KernelTest, WinExecLeavesNoChildToReap) {
  const std::string script = c_ + "/windows/sleeper";
  WriteFile(script, "#!/bin/sh\nsleep 0.2\n");
  fs::permissions(script, fs::perms::owner_all);
  ASSERT_GT(WinExec("sleeper", SW_HIDE), 31u);
  // The sleeper still runs for 0.2 s here, yet no child of this process is left to wait for.
  EXPECT_EQ(-1, ::waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

TEST_F(KernelTest, WinExecFindsProgramsByPath) {
  const std::string dir = testing_support::MakeTempDir("exec");
  const std::string out = dir + "/ran";
  WriteFile(c_ + "/tools/Run Me", "#!/bin/sh\ntouch \"" + out + "\"\n");
  fs::permissions(c_ + "/tools/Run Me", fs::perms::owner_all);
  // A quoted Windows path with a blank in it is mapped to "Run Me" in c_/tools.
  EXPECT_GT(WinExec("\"C:\\TOOLS\\RUN ME\"", SW_HIDE), 31u);
  EXPECT_TRUE(Eventually(out));
  EXPECT_GT(WinExec("true", SW_HIDE), 31u);  // from PATH
}

TEST_F(KernelTest, WinExecReportsAMissingProgram) {
  // 2 is ERROR_FILE_NOT_FOUND; an empty command line gets it too.
  EXPECT_EQ(2u, WinExec("no-such-program-anywhere -o", SW_HIDE));
  EXPECT_EQ(2u, WinExec("", SW_HIDE));
  EXPECT_EQ(2u, WinExec("C:\\missing.exe", SW_HIDE));
  WriteFile(c_ + "/windows/notexec", "data");
  fs::permissions(c_ + "/windows/notexec", fs::perms::owner_read | fs::perms::owner_write);
  // A file without execute permission fails with some code of 31 or below; the exact value is not
  // checked.
  EXPECT_LE(WinExec("C:\\windows\\notexec", SW_HIDE), 31u);
}

}  // namespace
