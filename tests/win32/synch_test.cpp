#include "win32/synch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fresh_prefix.h"
#include "support/temp_home.h"
#include "win32/kernel.h"

namespace {

class NamedMutex : public win32_testing::FreshPrefixTest {};

// Runs body in a child process and gives its exit status.
template <class Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(NamedMutex, SecondHolderIsToldItAlreadyExists) {
  HANDLE first = CreateMutexA(nullptr, TRUE, "Setup");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // Another process sees the mutex as taken while this one holds it.
  EXPECT_EQ(InChild([] {
              HANDLE second = CreateMutexA(nullptr, TRUE, "Setup");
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

// The lock lives in the user's runtime folder (or the temporary folder without
// one), never in a prefix, which is Wine's.
TEST_F(NamedMutex, LivesOutsideThePrefix) {
  const auto lockFiles = [](const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().find("Setup.lock") != std::string::npos) ++count;
    }
    return count;
  };
  const std::string runtime = testing_support::MakeTempDir("run");
  const std::string tmp = testing_support::MakeTempDir("tmp");
  {
    win32_testing::ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", runtime);
    win32_testing::ScopedEnvironment tmpVariable("TMPDIR", tmp);
    HANDLE held = CreateMutexA(nullptr, TRUE, "Setup");
    ASSERT_NE(held, nullptr);
    CloseHandle(held);
    EXPECT_EQ(1, lockFiles(runtime));
    ::unsetenv("XDG_RUNTIME_DIR");
    held = CreateMutexA(nullptr, TRUE, "Setup");
    ASSERT_NE(held, nullptr);
    CloseHandle(held);
    EXPECT_EQ(1, lockFiles(tmp));
  }
  std::vector<std::string> inPrefix;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix_)) {
    if (entry.path().string().find("lock") != std::string::npos) inPrefix.push_back(entry.path());
  }
  EXPECT_TRUE(inPrefix.empty());
}

TEST_F(NamedMutex, UnnamedIsRefused) {
  EXPECT_EQ(CreateMutexA(nullptr, TRUE, nullptr), nullptr);
  EXPECT_EQ(CreateMutexA(nullptr, TRUE, ""), nullptr);
}

}  // namespace
