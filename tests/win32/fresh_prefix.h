// Fixtures shared by the Win32 layer's tests: a fresh prefix per test, and a
// current directory that is restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <string>

#include "support/temp_home.h"
#include "win32/prefix.h"

namespace win32_testing {

// Each test gets a fresh prefix. The prefix state is reset between choosing it and EnsurePrefix,
// and again in TearDown, so no state carries from one test to the next.
class FreshPrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = testing_support::UseFreshPrefix();
    win32::ResetPrefixForTesting();
    // ASSERT in SetUp stops the test before its body runs if the prefix cannot be built.
    ASSERT_TRUE(win32::EnsurePrefix().ok());
  }
  void TearDown() override { win32::ResetPrefixForTesting(); }

  // Host path of drive C inside this test's prefix; it is not canonicalized.
  std::string DriveC() const { return prefix_ + "/drive_c"; }

  std::string prefix_;
};

class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& folder) {
    // With a null buffer and size 0, getcwd allocates the buffer itself, so it is copied into old_
    // and freed at once.
    char* old = ::getcwd(nullptr, 0);
    old_ = old;
    ::free(old);
    // The constructor cannot return a fatal failure, so a failed chdir is only reported and the
    // test goes on in the old folder.
    EXPECT_EQ(0, ::chdir(folder.c_str())) << folder;
  }
  // The result is ignored because a destructor has no way to report it.
  ~ScopedCurrentDirectory() { (void)::chdir(old_.c_str()); }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::string old_;
};

// Sets an environment variable for a scope, restoring or removing it after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // A missing variable leaves old_ empty, so the destructor removes the variable instead of
    // setting it to an empty value.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A socket that listens where Debian's wineserver listens for a prefix: in the
// folder of $TMPDIR that the prefix's "wineserver" file names.
class FakeWineserver {
 public:
  // The prefix's "wineserver" file holds a per-process name, and the socket folder under $TMPDIR
  // (or /tmp) is named from the prefix's device and inode in hex: device 0x803 and inode 0x1a2b
  // give ".../server-803-1a2b/socket".
  explicit FakeWineserver(const std::string& prefix) : nameFile_(prefix + "/wineserver") {
    struct stat info {};
    EXPECT_EQ(0, ::stat(prefix.c_str(), &info));
    const std::string name = "wine-fake" + std::to_string(::getpid());
    testing_support::WriteFile(nameFile_, name);
    char folder[96];
    std::snprintf(folder, sizeof folder, "/server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    const char* tmp = std::getenv("TMPDIR");
    root_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name;
    std::filesystem::create_directories(root_ + folder);
    const std::string path = root_ + folder + "/socket";
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path longer than sun_path is cut short by snprintf, and bind then fails on a different
    // path than the one reported.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(0, ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address)) << path;
    // The socket only listens: no connection is ever accepted.
    EXPECT_EQ(0, ::listen(fd_, 4));
  }
  ~FakeWineserver() {
    ::close(fd_);
    // Removes the whole tree under the per-process name, then the name file, so a later test finds
    // no socket for the prefix.
    std::filesystem::remove_all(root_);
    std::filesystem::remove(nameFile_);
  }
  FakeWineserver(const FakeWineserver&) = delete;
  FakeWineserver& operator=(const FakeWineserver&) = delete;

 private:
  std::string nameFile_;
  std::string root_;
  int fd_ = -1;
};

}  // namespace win32_testing
