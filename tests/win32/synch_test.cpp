/*
 * Tests CreateMutexA named mutexes, whose lock is a file per user and name kept outside the
 * prefix. InChild forks a child process to play a second process, and the parent reads the child's
 * verdict from its exit code. The tests check four things: ERROR_ALREADY_EXISTS while the mutex is
 * held, release on CloseHandle or process exit, where the lock file is placed, and refusal of
 * hostile lock folders. The lock file goes in XDG_RUNTIME_DIR when that folder is the user's
 * alone, and otherwise in TMPDIR/setup-<uid>. A refused lock folder or file must give null,
 * ERROR_ACCESS_DENIED and one report, and must never touch anything behind a link.
 */
#include "win32/synch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fresh_prefix.h"
#include "support/temp_home.h"
#include "win32/kernel.h"
#include "win32/report.h"

namespace {

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  // The directory order is unspecified, so the names are sorted before being compared.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Adds nothing beyond a fresh prefix per test.
class NamedMutex : public win32_testing::FreshPrefixTest {};

// Runs body in a child process and gives its exit status.
template <class Body>
int InChild(Body body) {
  const pid_t child = fork();
  // The child leaves through _exit with the body's result, so it runs no exit handlers and no test
  // teardown of its own.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  // A child that ends by a signal gives -1, which fails the comparison with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(NamedMutex, SecondHolderIsToldItAlreadyExists) {
  // The name is fresh in this prefix, so the last error must be ERROR_SUCCESS.
  HANDLE first = CreateMutexA(nullptr, TRUE, "Setup");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // Another process sees the mutex as taken while this one holds it.
  EXPECT_EQ(InChild([] {
              HANDLE second = CreateMutexA(nullptr, TRUE, "Setup");
              // The child passes only when it still gets a handle and the last error is
              // ERROR_ALREADY_EXISTS.
              return second != nullptr && GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS) ? 0 : 1;
            }),
            0);
  // A mutex of another name is free.
  EXPECT_EQ(InChild([] {
              HANDLE other = CreateMutexA(nullptr, TRUE, "Other \x83\x5C");
              return other != nullptr && GetLastError() == static_cast<DWORD>(ERROR_SUCCESS) ? 0 : 1;
            }),
            0);

  ASSERT_TRUE(CloseHandle(first));
  // Once the parent closes its handle, a new process creates the mutex afresh.
  EXPECT_EQ(InChild([] {
              HANDLE again = CreateMutexA(nullptr, TRUE, "Setup");
              return again != nullptr && GetLastError() == static_cast<DWORD>(ERROR_SUCCESS) ? 0 : 1;
            }),
            0);
}

TEST_F(NamedMutex, AnEndedHolderFreesIt) {
  // The lock goes with the process, so a crashed installer never blocks the next.
  EXPECT_EQ(InChild([] { return CreateMutexA(nullptr, TRUE, "Setup") != nullptr ? 0 : 1; }), 0);
  HANDLE mine = CreateMutexA(nullptr, TRUE, "Setup");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(mine);
}

// The lock lives in the user's runtime folder (or a private folder of the
// temporary folder without one), never in a prefix, which is Wine's.
TEST_F(NamedMutex, LivesOutsideThePrefix) {
  // Counts files anywhere below the folder whose names contain Setup.lock.
  const auto lockFiles = [](const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().filename().string().find("Setup.lock") != std::string::npos) ++count;
    }
    return count;
  };
  const std::string runtime = testing_support::MakeTempDir("run");
  const std::string tmp = testing_support::MakeTempDir("tmp");
  // Mode 0700 makes the runtime folder the user's alone, so it is used. The next fixture shows
  // that 0777 is passed over.
  ASSERT_EQ(0, ::chmod(runtime.c_str(), 0700));
  {
    win32_testing::ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", runtime);
    win32_testing::ScopedEnvironment tmpVariable("TMPDIR", tmp);
    HANDLE held = CreateMutexA(nullptr, TRUE, "Setup");
    ASSERT_NE(held, nullptr);
    CloseHandle(held);
    EXPECT_EQ(1, lockFiles(runtime));
    EXPECT_EQ(0, lockFiles(tmp));
    ::unsetenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset, the second lock falls back to TMPDIR.
    held = CreateMutexA(nullptr, TRUE, "Setup");
    ASSERT_NE(held, nullptr);
    CloseHandle(held);
    EXPECT_EQ(1, lockFiles(tmp));
  }
  std::vector<std::string> inPrefix;
  // Any path in the prefix containing "lock" fails the test.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix_)) {
    if (entry.path().string().find("lock") != std::string::npos) inPrefix.push_back(entry.path());
  }
  EXPECT_TRUE(inPrefix.empty());
}

// Without a runtime folder the lock goes into a folder of the temporary folder
// that only this user can change; a runtime folder that is not the user's alone
// (as after su) is passed over for it.
class LockFolderTest : public NamedMutex {
 protected:
  // runtimeVariable_ is created first and then the variable is unset, so every test runs without a
  // runtime folder unless it sets one. For example, uid 1000 gives private_ = tmp_ +
  // "/setup-1000".
  void SetUp() override {
    NamedMutex::SetUp();
    tmp_ = testing_support::MakeTempDir("tmp");
    private_ = tmp_ + "/setup-" + std::to_string(::getuid());
    tmpVariable_.emplace("TMPDIR", tmp_);
    runtimeVariable_.emplace("XDG_RUNTIME_DIR", "");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Only the report text is kept.
    win32::SetReportHook([this](HWND, const std::string&, const std::string& text) { reports_.push_back(text); });
  }
  void TearDown() override {
    win32::SetReportHook(nullptr);
    NamedMutex::TearDown();
  }

  // Takes the mutex and lets it go; true when it was taken.
  static bool TakeAndRelease() {
    HANDLE held = CreateMutexA(nullptr, TRUE, "Setup");
    if (held == nullptr) return false;
    CloseHandle(held);
    return true;
  }

  std::string tmp_;
  std::string private_;  // the private folder the lock belongs in
  std::vector<std::string> reports_;
  // These are optional so SetUp can create them once tmp_ is known, and they end with the fixture.
  std::optional<win32_testing::ScopedEnvironment> tmpVariable_;
  std::optional<win32_testing::ScopedEnvironment> runtimeVariable_;
};

TEST_F(LockFolderTest, MakesAPrivateFolder) {
  ASSERT_TRUE(TakeAndRelease());
  struct stat info {};
  // lstat does not follow a link, and the mode must be exactly 0700.
  ASSERT_EQ(0, ::lstat(private_.c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(0700u, info.st_mode & 07777);
  // The lock file is named setup-<uid>-Setup.lock inside the private folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(private_ + "/setup-" + std::to_string(::getuid()) + "-Setup.lock"));
  // Taken again from the same folder.
  EXPECT_TRUE(TakeAndRelease());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(LockFolderTest, ARuntimeFolderOthersCanWriteToIsPassedOver) {
  const std::string runtime = testing_support::MakeTempDir("run");
  ASSERT_EQ(0, ::chmod(runtime.c_str(), 0777));
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ASSERT_TRUE(TakeAndRelease());
  // The runtime folder stays empty, and the lock goes to the private folder instead.
  EXPECT_TRUE(std::filesystem::is_empty(runtime));
  EXPECT_TRUE(std::filesystem::is_directory(private_));
}

TEST_F(LockFolderTest, AHostileEntryIsRefusedAndNeverFollowed) {
  const std::string decoy = testing_support::MakeTempDir("decoy");
  const std::string lockFile = "/setup-" + std::to_string(::getuid()) + "-Setup.lock";
  testing_support::WriteFile(decoy + "/target", "keep");
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* reasonPart;
  };
  // Each case plants one hostile entry at the private folder or the lock-file path. reasonPart is
  // the text the report must contain.
  const std::vector<Case> kCases = {
      {"the folder is a link to another folder",
       [&] { std::filesystem::create_directory_symlink(decoy, private_); }, "it is a link"},
      {"the folder is a dangling link", [&] { std::filesystem::create_symlink(decoy + "/none", private_); },
       "it is a link"},
      {"the folder is a file", [&] { testing_support::WriteFile(private_, "x"); }, "no folder"},
      {"others can write to the folder",
       [&] {
         std::filesystem::create_directory(private_);
         ::chmod(private_.c_str(), 0777);
       },
       "other users can write"},
      {"the lock file is a link",
       [&] {
         std::filesystem::create_directory(private_);
         ::chmod(private_.c_str(), 0700);
         std::filesystem::create_symlink(decoy + "/target", private_ + lockFile);
       },
       "it is a link"},
      {"the lock file is a pipe",
       [&] {
         std::filesystem::create_directory(private_);
         ::chmod(private_.c_str(), 0700);
         // A failed ASSERT here only leaves this lambda, not the test.
         ASSERT_EQ(0, ::mkfifo((private_ + lockFile).c_str(), 0600));
       },
       "no regular file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // remove_all removes a planted link itself, not its target.
    std::filesystem::remove_all(private_);
    reports_.clear();
    c.plant();
    // The error is cleared first, so ERROR_ACCESS_DENIED can only come from this call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, TRUE, "Setup"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    ASSERT_EQ(1u, reports_.size());
    EXPECT_NE(std::string::npos, reports_[0].find(c.reasonPart)) << reports_[0];
    // The report names the private folder. Only the part below tmp_ is searched for, for example
    // "/setup-1000".
    EXPECT_NE(std::string::npos, reports_[0].find(private_.substr(tmp_.size()))) << reports_[0];
    // Nothing was made or changed through the link.
    EXPECT_EQ(std::vector<std::string>{"target"}, Names(decoy));
    EXPECT_EQ("keep", testing_support::ReadFile(decoy + "/target"));
  }
}

TEST_F(LockFolderTest, AFolderOfAnotherUserIsRefused) {
  // Changing a file's owner needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  for (const bool lockFile : {false, true}) {
    SCOPED_TRACE(lockFile ? "the lock file is another user's" : "the folder is another user's");
    std::filesystem::remove_all(private_);
    reports_.clear();
    std::filesystem::create_directory(private_);
    ASSERT_EQ(0, ::chmod(private_.c_str(), 0700));
    // In the first round the folder is given away; in the second the folder is the user's but an
    // empty lock file inside it is given away.
    const std::string owned = lockFile ? private_ + "/setup-" + std::to_string(::getuid()) + "-Setup.lock" : private_;
    if (lockFile) testing_support::WriteFile(owned, "");
    ASSERT_EQ(0, ::chown(owned.c_str(), 65534, 65534));
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, TRUE, "Setup"));
    ASSERT_EQ(1u, reports_.size());
    EXPECT_NE(std::string::npos, reports_[0].find("belongs to another user")) << reports_[0];
  }
}

TEST_F(NamedMutex, UnnamedIsRefused) {
  // A null name and an empty name both give no handle.
  EXPECT_EQ(CreateMutexA(nullptr, TRUE, nullptr), nullptr);
  EXPECT_EQ(CreateMutexA(nullptr, TRUE, ""), nullptr);
}

}  // namespace
