/*
 * Tests EnsurePrefix, which builds, takes over or completes a prefix (drive_c, dosdevices links
 * and registry hive files), and also tests PrefixLocation and LauncherCommand. The tests expect a
 * fresh prefix to be built in a hidden sibling folder and renamed into place. Failures, a full
 * disk and concurrent processes must therefore leave either a complete prefix or nothing, and
 * Leftovers looks for such siblings. An existing prefix keeps its files. Old-layout registry files
 * are merged into the hives while the prefix's hive lock is held, and a prefix held by a
 * wineserver gets only the folders and links a lookup needs.
 */
#include "win32/prefix.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_home.h"
#include "win32/faulty_file_system.h"
#include "win32/fresh_prefix.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Exists;
using testing_support::ReadFile;

// Everything a prefix holds, checked on the host.
void ExpectCompletePrefix(const std::string& prefix) {
  // The c: link is relative, so it stays valid if the prefix folder moves, while z: points at the
  // host root.
  EXPECT_EQ("../drive_c", fs::read_symlink(prefix + "/dosdevices/c:").string());
  EXPECT_EQ("/", fs::read_symlink(prefix + "/dosdevices/z:").string());
  EXPECT_TRUE(fs::is_directory(prefix + "/drive_c/windows/temp"));
  EXPECT_TRUE(fs::is_directory(prefix + "/drive_c/Program Files"));
  // win.ini must use CRLF line ends.
  EXPECT_NE(std::string::npos, ReadFile(prefix + "/drive_c/windows/win.ini").find("[fonts]\r\n"));
  // find(...) == 0 means the file starts with this header, not merely contains it.
  EXPECT_EQ(0u, ReadFile(prefix + "/user.reg")
                    .find("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"));
  EXPECT_EQ(0u, ReadFile(prefix + "/userdef.reg")
                    .find("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\.Default\n"));
  const std::string machine = ReadFile(prefix + "/system.reg");
  EXPECT_EQ(0u, machine.find("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win"));
  EXPECT_NE(std::string::npos, machine.find("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] "));
  // The registry's ProgramFilesDir must name the Program Files folder made under drive_c.
  EXPECT_NE(std::string::npos, machine.find("\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n"));
  // The old layout's folders must be gone from a complete prefix.
  EXPECT_FALSE(Exists(prefix + "/registry"));
  EXPECT_FALSE(Exists(prefix + "/locks"));
}

// Names beside the prefix that are no part of it (half-built siblings).
std::vector<std::string> Leftovers(const std::string& prefix) {
  // For a prefix ".../p", this matches every name in the parent that starts with ".p", such as
  // ".p.building-123-1". A missing parent gives an empty list.
  std::vector<std::string> names;
  const fs::path parent = fs::path(prefix).parent_path();
  const std::string stem = "." + fs::path(prefix).filename().string();
  if (!fs::exists(parent)) return names;
  for (const auto& entry : fs::directory_iterator(parent)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem, 0) == 0) names.push_back(name);
  }
  return names;
}

class PrefixTest : public ::testing::Test {
 protected:
  // UseFreshPrefix gives a location that does not exist yet, and the reset drops state
  // EnsurePrefix may have cached in this process.
  void SetUp() override {
    prefix_ = testing_support::UseFreshPrefix();
    win32::ResetPrefixForTesting();
  }
  void TearDown() override { win32::ResetPrefixForTesting(); }
  std::string prefix_;
};

TEST_F(PrefixTest, CreatesAFreshPrefixOnFirstUse) {
  // Nothing is made before the first EnsurePrefix call.
  EXPECT_FALSE(Exists(prefix_));
  win32::Expected<std::string> made = win32::EnsurePrefix();
  ASSERT_TRUE(made.ok()) << made.error().reason;
  // EnsurePrefix returns the prefix's host path.
  EXPECT_EQ(prefix_, *made);
  ExpectCompletePrefix(prefix_);
  EXPECT_TRUE(Leftovers(prefix_).empty());
}

// The second EnsurePrefix keeps the user's win.ini but recreates the removed temp folder. The
// reset before it makes it check the prefix again rather than reuse the earlier result.
TEST_F(PrefixTest, LeavesAnExistingPrefixAlone) {
  ASSERT_TRUE(win32::EnsurePrefix().ok());
  testing_support::WriteFile(prefix_ + "/drive_c/windows/win.ini", "mine");
  fs::remove(prefix_ + "/drive_c/windows/temp");
  win32::ResetPrefixForTesting();
  ASSERT_TRUE(win32::EnsurePrefix().ok());
  EXPECT_EQ("mine", ReadFile(prefix_ + "/drive_c/windows/win.ini"));
  EXPECT_TRUE(fs::is_directory(prefix_ + "/drive_c/windows/temp"));
}

// An empty folder is taken as the prefix. A folder holding other files is refused with a reason
// naming it, and nothing is added to it.
TEST_F(PrefixTest, TakesAnEmptyFolderButNoOtherFolder) {
  fs::create_directories(prefix_);
  ASSERT_TRUE(win32::EnsurePrefix().ok());
  ExpectCompletePrefix(prefix_);

  const std::string other = testing_support::UseFreshPrefix();
  testing_support::WriteFile(other + "/somebody.txt", "else");
  win32::Expected<std::string> refused = win32::EnsurePrefix();
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(std::string::npos, refused.error().reason.find(other));
  EXPECT_EQ("else", ReadFile(other + "/somebody.txt"));
  EXPECT_FALSE(Exists(other + "/dosdevices"));
}

// SETUP_PREFIX, else WINEPREFIX, else ~/.wine when it holds Wine's registry,
// else our own folder below XDG_DATA_HOME.
TEST_F(PrefixTest, LocationFollowsTheEnvironment) {
  const std::string home = testing_support::MakeTempDir("home");
  const std::string wine = home + "/.wine";
  struct Case {
    const char* setupPrefix;
    const char* winePrefix;
    const char* dataHome;
    const char* systemReg;  // ~/.wine/system.reg, or null for none
    std::string expected;
  };
  // An empty SETUP_PREFIX counts as unset, as the third case shows. ~/.wine is used only when its
  // system.reg starts with the full header line, so "REGEDIT4" and the cut "WINE REG" fall
  // through. A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share.
  const Case kCases[] = {
      {"/s", "/w", "/d", "WINE REGISTRY Version 2\n", "/s"},
      {nullptr, "/w", "/d", "WINE REGISTRY Version 2\n", "/w"},
      {"", "/w", "/d", nullptr, "/w"},
      {nullptr, nullptr, "/d", "WINE REGISTRY Version 2\n;; All keys\n", wine},
      {nullptr, nullptr, "/d", "REGEDIT4\n", "/d/setup/prefix"},
      {nullptr, nullptr, "/d", "WINE REG", "/d/setup/prefix"},
      {nullptr, nullptr, "/d", nullptr, "/d/setup/prefix"},
      {nullptr, nullptr, nullptr, nullptr, home + "/.local/share/setup/prefix"},
      {nullptr, nullptr, "relative", nullptr, home + "/.local/share/setup/prefix"},
  };
  // Sets HOME and the three variables for the test, and the loop then sets or unsets each one per
  // case.
  win32_testing::ScopedEnvironment homeVariable("HOME", home);
  win32_testing::ScopedEnvironment setup("SETUP_PREFIX", "");
  win32_testing::ScopedEnvironment winePrefix("WINEPREFIX", "");
  win32_testing::ScopedEnvironment data("XDG_DATA_HOME", "");
  for (const Case& c : kCases) {
    // Clears ~/.wine so that one case's system.reg does not decide the next case.
    fs::remove_all(wine);
    if (c.systemReg != nullptr) testing_support::WriteFile(wine + "/system.reg", c.systemReg);
    for (const auto& [name, value] : {std::pair{"SETUP_PREFIX", c.setupPrefix}, std::pair{"WINEPREFIX", c.winePrefix},
                                      std::pair{"XDG_DATA_HOME", c.dataHome}}) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    EXPECT_EQ(c.expected, win32::PrefixLocation()) << c.expected;
  }
}

// A folder that holds part of a prefix is completed as Wine completes one; what
// is there is kept.
TEST_F(PrefixTest, CompletesAPartialPrefix) {
  testing_support::WriteFile(prefix_ + "/drive_c/Program Files/Mine/a.txt", "mine");
  win32::Expected<std::string> made = win32::EnsurePrefix();
  ASSERT_TRUE(made.ok()) << made.error().reason;
  ExpectCompletePrefix(prefix_);
  EXPECT_EQ("mine", ReadFile(prefix_ + "/drive_c/Program Files/Mine/a.txt"));

  // A Wine prefix with its own files and a removed Z: keeps them.
  const std::string wine = testing_support::UseFreshPrefix();
  win32::ResetPrefixForTesting();
  const std::string system = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
  testing_support::WriteFile(wine + "/system.reg", system);
  testing_support::WriteFile(wine + "/drive_c/windows/win.ini", "wine's");
  fs::create_directories(wine + "/dosdevices");
  // dosdevices already exists with only c:. The expectations below show that its drive set is
  // kept, so no z: is added, while the missing user.reg is made.
  fs::create_directory_symlink("../drive_c", wine + "/dosdevices/c:");
  ASSERT_TRUE(win32::EnsurePrefix().ok());
  EXPECT_EQ(system, ReadFile(wine + "/system.reg"));
  EXPECT_EQ("wine's", ReadFile(wine + "/drive_c/windows/win.ini"));
  EXPECT_FALSE(Exists(wine + "/dosdevices/z:"));
  EXPECT_TRUE(Exists(wine + "/user.reg"));
}

// Our old layout kept REGEDIT4 files in registry/ and locks in locks/; their
// keys and values go into Wine's files, where Wine's own values win.
TEST_F(PrefixTest, CarriesTheOldRegistryOver) {
  testing_support::WriteFile(prefix_ + "/registry/HKEY_CURRENT_USER.reg",
                             "REGEDIT4\n\n[Software\\Korvane\\Tavolin]\n\"MyPath\"=\"D:\\\\ゲーム\"\n"
                             "\"Count\"=dword:0000000a\n\"Lines\"=hex(1):61,0a,62,00\n");
  testing_support::WriteFile(prefix_ + "/registry/HKEY_LOCAL_MACHINE.reg",
                             "REGEDIT4\n\n[Software\\Microsoft\\Windows\\CurrentVersion]\n"
                             "\"ProgramFilesDir\"=\"D:\\\\Apps\"\n\"Mine\"=\"1\"\n");
  testing_support::WriteFile(prefix_ + "/registry/.HKEY_CURRENT_USER.reg.lock", "");
  testing_support::WriteFile(prefix_ + "/locks/Setup.lock", "");
  // An existing WIN.INI in another case counts as win.ini, so no second copy is written.
  testing_support::WriteFile(prefix_ + "/drive_c/windows/WIN.INI", "old");
  fs::create_directories(prefix_ + "/dosdevices");
  fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
  fs::create_symlink("/", prefix_ + "/dosdevices/z:");
  testing_support::WriteFile(prefix_ + "/system.reg",
                             "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n"
                             "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1\n"
                             "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n");

  win32::Expected<std::string> made = win32::EnsurePrefix();
  ASSERT_TRUE(made.ok()) << made.error().reason;
  EXPECT_FALSE(Exists(prefix_ + "/registry"));
  EXPECT_FALSE(Exists(prefix_ + "/locks"));
  EXPECT_EQ("old", ReadFile(prefix_ + "/drive_c/windows/WIN.INI"));
  EXPECT_FALSE(Exists(prefix_ + "/drive_c/windows/win.ini"));
  const std::string user = ReadFile(prefix_ + "/user.reg");
  EXPECT_NE(std::string::npos, user.find("[Software\\\\Korvane\\\\Tavolin] ")) << user;
  // Non-ASCII string data is stored as \x escapes, and hex(1) data comes out as a quoted string,
  // as the expected text shows.
  EXPECT_NE(std::string::npos, user.find("\"MyPath\"=\"D:\\\\\\x30b2\\x30fc\\x30e0\"\n"
                                         "\"Count\"=dword:0000000a\n\"Lines\"=\"a\\nb\"\n"))
      << user;
  const std::string machine = ReadFile(prefix_ + "/system.reg");
  // Wine's existing ProgramFilesDir wins over the old D:\\Apps value, while the old-only value
  // Mine is added after it.
  EXPECT_NE(std::string::npos, machine.find("\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\"Mine\"=\"1\"\n"))
      << machine;
  EXPECT_EQ(std::string::npos, machine.find("Apps"));
}

// Looks, whenever a hive of the prefix is read or put in place, whether the
// prefix's hive lock is held (by another open file description, as another
// process would see it).
class HiveLockProbe : public win32::FileSystem {
 public:
  // Installs itself as the file system seam for its lifetime. Copying is deleted because each
  // copy's destructor would clear the global seam.
  explicit HiveLockProbe(std::string prefix) : prefix_(std::move(prefix)) { win32::SetFileSystemForTesting(this); }
  ~HiveLockProbe() override { win32::SetFileSystemForTesting(nullptr); }
  HiveLockProbe(const HiveLockProbe&) = delete;
  HiveLockProbe& operator=(const HiveLockProbe&) = delete;

  int Open(const char* path, int flags, mode_t mode) override {
    // Only opens without O_CREAT count as reads of a hive, so creating a new hive file is not
    // probed.
    if ((flags & O_CREAT) == 0 && IsHive(path)) Probe("read " + Name(path));
    return FileSystem::Open(path, flags, mode);
  }
  int Rename(const char* from, const char* to) override {
    // A rename onto a .reg name is the step that puts a rewritten hive in place.
    if (IsHive(to)) Probe("replace " + Name(to));
    return FileSystem::Rename(from, to);
  }

  std::vector<std::string> locked;
  std::vector<std::string> unlocked;

 private:
  static bool IsHive(const std::string& path) { return path.ends_with(".reg"); }
  static std::string Name(const std::string& path) { return fs::path(path).filename().string(); }
  // Opens the prefix folder as a new open file description and tries a non-blocking exclusive
  // flock on it. flock locks belong to open file descriptions, so a lock held anywhere else, even
  // in this process, makes the try fail. When the try succeeds, closing the descriptor releases
  // the lock at once.
  void Probe(const std::string& what) {
    const int fd = ::open(prefix_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    (free ? unlocked : locked).push_back(what);
  }

  std::string prefix_;
};

// Carrying the old files over rewrites Wine's hives; a registry call of another
// process changing them at the same time would lose its value, so the carrying
// over holds the same lock as the registry calls.
TEST_F(PrefixTest, CarryingTheOldRegistryOverHoldsTheHiveLock) {
  testing_support::WriteFile(prefix_ + "/registry/HKEY_CURRENT_USER.reg",
                             "REGEDIT4\n\n[Software\\Korvane\\Tavolin]\n\"Count\"=dword:0000000a\n");
  testing_support::WriteFile(prefix_ + "/registry/HKEY_LOCAL_MACHINE.reg",
                             "REGEDIT4\n\n[Software\\Korvane]\n\"Mine\"=\"1\"\n");
  fs::create_directories(prefix_ + "/dosdevices");
  {
    HiveLockProbe probe(prefix_);
    win32::Expected<std::string> made = win32::EnsurePrefix();
    ASSERT_TRUE(made.ok()) << made.error().reason;
    // The machine hive is carried over first, then the user hive. Each is read from the old file,
    // the Wine hive is read, and the result is put in place, all with the lock held.
    EXPECT_EQ((std::vector<std::string>{"read HKEY_LOCAL_MACHINE.reg", "read system.reg", "replace system.reg",
                                        "read HKEY_CURRENT_USER.reg", "read user.reg", "replace user.reg"}),
              probe.locked);
    EXPECT_TRUE(probe.unlocked.empty()) << probe.unlocked.front();
  }
  EXPECT_NE(std::string::npos, ReadFile(prefix_ + "/user.reg").find("\"Count\"=dword:0000000a"));
  EXPECT_NE(std::string::npos, ReadFile(prefix_ + "/system.reg").find("\"Mine\"=\"1\""));
}

// While a wineserver holds a prefix, the files it owns are neither made nor
// changed; only the folders and links a lookup needs are.
TEST_F(PrefixTest, LeavesAHeldPrefixsFilesToItsServer) {
  fs::create_directories(prefix_ + "/drive_c");
  // FakeWineserver makes the prefix appear held by a running server while it exists.
  win32_testing::FakeWineserver server(prefix_);
  ASSERT_TRUE(win32::EnsurePrefix().ok());
  EXPECT_TRUE(Exists(prefix_ + "/dosdevices/c:"));
  EXPECT_FALSE(Exists(prefix_ + "/system.reg"));
  EXPECT_FALSE(Exists(prefix_ + "/user.reg"));
}

TEST_F(PrefixTest, ProcessesStartingTogetherEndWithOnePrefix) {
  constexpr int kProcesses = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    // Eight children race to build the same prefix. _exit skips the test framework's exit handlers
    // in the child, and status 0 means the child got the expected path.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      win32::Expected<std::string> made = win32::EnsurePrefix();
      ::_exit(made.ok() && *made == prefix_ ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Exactly one complete prefix must remain, with no hidden sibling and no "prefix" entry nested
  // inside it. The parent's own call must succeed afterwards too.
  ExpectCompletePrefix(prefix_);
  EXPECT_TRUE(Leftovers(prefix_).empty());
  EXPECT_FALSE(Exists(prefix_ + "/prefix"));
  ASSERT_TRUE(win32::EnsurePrefix().ok());
}

TEST_F(PrefixTest, AFailedCreationLeavesNothing) {
  struct Case {
    const char* call;
    const char* pathPart;
    int errnum;
  };
  // Each case fails one kind of call on a path containing pathPart. The rename case fails the
  // final move into place.
  const Case kCases[] = {
      {"mkdir", "temp", EACCES},
      {"mkdir", "Program Files", EROFS},
      {"symlink", "z:", EIO},
      {"open", "win.ini", EACCES},
      {"write", "system.reg", ENOSPC},
      {"fsync", "user.reg", EIO},
      {"rename", "prefix", EXDEV},
  };
  for (const Case& c : kCases) {
    prefix_ = testing_support::UseFreshPrefix();
    win32::ResetPrefixForTesting();
    {
      win32_testing::FaultyFileSystem faulty;
      faulty.FailCall(c.call, c.pathPart, c.errnum);
      win32::Expected<std::string> made = win32::EnsurePrefix();
      ASSERT_FALSE(made.ok()) << c.call << " " << c.pathPart;
      // The reason must carry the system's text for the injected errno.
      EXPECT_NE(std::string::npos, made.error().reason.find(std::strerror(c.errnum)))
          << made.error().reason;
      EXPECT_FALSE(Exists(prefix_)) << c.call << " " << c.pathPart;
      EXPECT_TRUE(Leftovers(prefix_).empty()) << c.call << " " << c.pathPart;
    }
    // Once the fault is gone, a retry must build a complete prefix, so the failed attempt left no
    // state that blocks it.
    ASSERT_TRUE(win32::EnsurePrefix().ok());
    ExpectCompletePrefix(prefix_);
  }
}

TEST_F(PrefixTest, TheLeftoversOfACrashedBuilderAreRemoved) {
  // The child exits at once and is reaped, so its pid names a process that is no longer running.
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(dead, ::waitpid(dead, nullptr, 0));
  const fs::path parent = fs::path(prefix_).parent_path();
  const std::string stem = "." + fs::path(prefix_).filename().string() + ".building-";
  // Build folders are named "." + prefix name + ".building-" + pid + "-" + a count. One is made
  // for the dead pid and one for the running parent of this test process.
  const std::string abandoned = (parent / (stem + std::to_string(dead) + "-1")).string();
  const std::string running = (parent / (stem + std::to_string(::getppid()) + "-1")).string();
  testing_support::WriteFile(abandoned + "/drive_c/half", "x");
  testing_support::WriteFile(running + "/drive_c/half", "x");
  ASSERT_TRUE(win32::EnsurePrefix().ok());
  // Only the dead builder's folder is removed. The folder of a live process is left alone, and the
  // test removes it itself.
  EXPECT_FALSE(Exists(abandoned));
  EXPECT_TRUE(Exists(running));
  fs::remove_all(running);
}

TEST_F(PrefixTest, AFullDiskLeavesNothing) {
  win32_testing::FaultyFileSystem faulty;
  // Makes writes fail as on a full disk once the creation is under way. The failure must leave
  // neither the prefix nor a sibling.
  faulty.FillDiskAfter(20);
  EXPECT_FALSE(win32::EnsurePrefix().ok());
  EXPECT_FALSE(Exists(prefix_));
  EXPECT_TRUE(Leftovers(prefix_).empty());
}

TEST_F(PrefixTest, LauncherIsWineUnlessConfigured) {
  ASSERT_TRUE(win32::EnsurePrefix().ok());
  // Without a launcher file the command is "wine". With one, only its first line is used.
  EXPECT_EQ("wine", win32::LauncherCommand());
  testing_support::WriteFile(prefix_ + "/launcher", "/opt/wine-staging/bin/wine\nignored\n");
  EXPECT_EQ("/opt/wine-staging/bin/wine", win32::LauncherCommand());
}

}  // namespace
