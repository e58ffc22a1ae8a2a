#include "win32/synch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "win32/kernel.h"
#include "win32/report.h"

namespace {

struct MutexHandle {
  int fd;
};

// Lock file names are kept to what any file system takes.
std::string LockName(const char* name) {
  std::string safe;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '_' || c == '.';
    if (plain) {
      safe.push_back(static_cast<char>(c));
    } else {
      static const char kHex[] = "0123456789abcdef";
      safe.push_back('%');
      safe.push_back(kHex[c >> 4]);
      safe.push_back(kHex[c & 15]);
    }
  }
  return "setup-" + std::to_string(::getuid()) + "-" + safe + ".lock";
}

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Why an entry that must be this user's alone is not; nothing when it is. Only
// the user may add, remove or replace entries in a lock folder, or another user
// could take the lock first or put a link where the lock file goes.
std::optional<std::string> NotPrivate(const struct stat& info) {
  if (info.st_uid != ::geteuid()) return std::string("it belongs to another user");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("other users can write to it");
  return std::nullopt;
}

// Opens a folder for lock files and checks that it is this user's alone. A
// folder of our own making is never taken through a link: another user could
// have put one where it goes.
Descriptor OpenLockFolder(const std::string& path, bool followLink, std::string& why) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  Descriptor folder(::open(path.c_str(), flags));
  if (folder.Get() < 0) {
    const int error = errno;
    struct stat entry {};
    if (!followLink && ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
      why = "it is a link";
    } else if (error == ENOTDIR) {
      why = "it is no folder";
    } else {
      why = std::strerror(error);
    }
    return Descriptor();
  }
  struct stat info {};
  if (::fstat(folder.Get(), &info) != 0) {
    why = std::strerror(errno);
    return Descriptor();
  }
  if (std::optional<std::string> problem = NotPrivate(info)) {
    why = *problem;
    return Descriptor();
  }
  return folder;
}

// Named mutexes are per user and live as long as their holder, so their files
// go to the user's runtime folder, never into a prefix. Without one (or when the
// one named is not the user's own, as after su), they go to a folder of the
// user's own in the temporary folder, made private; the user's number in its
// name keeps users apart. A folder there that is not this user's alone is
// refused: the lock is then not taken, and the reason is given.
Descriptor LockFolder(std::string& path, std::string& problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string ignored;
  if (runtime != nullptr && *runtime == '/') {
    Descriptor folder = OpenLockFolder(runtime, true, ignored);
    path = runtime;
    if (folder.Get() >= 0) return folder;
  }
  const char* tmp = std::getenv("TMPDIR");
  path = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/setup-" + std::to_string(::getuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = "cannot create the lock folder " + path + ": " + std::strerror(errno);
    return Descriptor();
  }
  std::string why;
  Descriptor folder = OpenLockFolder(path, false, why);
  if (folder.Get() < 0) problem = "the lock folder " + path + " cannot be used: " + why;
  return folder;
}

// Opens (or makes) the lock file in folder. It must be a regular file of this
// user: a link is never followed, and anything else in its place (a pipe) is
// opened without waiting and refused.
Descriptor OpenLockFile(const Descriptor& folder, const std::string& folderPath, const std::string& name,
                        std::string& problem) {
  Descriptor file(::openat(folder.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  const std::string path = folderPath + "/" + name;
  if (file.Get() < 0) {
    problem = "cannot open the lock file " + path + ": " +
              (errno == ELOOP ? std::string("it is a link") : std::string(std::strerror(errno)));
    return Descriptor();
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "the lock file " + path + " is no regular file";
    return Descriptor();
  }
  if (info.st_uid != ::geteuid()) {
    problem = "the lock file " + path + " belongs to another user";
    return Descriptor();
  }
  return file;
}

HANDLE Refuse(const std::string& problem) {
  win32::Report(nullptr, "セットアップ", problem);
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

}  // namespace

HANDLE CreateMutexA(void* /*securityAttributes*/, BOOL /*initialOwner*/, LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string problem;
  std::string path;
  const Descriptor folder = LockFolder(path, problem);
  if (folder.Get() < 0) return Refuse(problem);
  Descriptor file = OpenLockFile(folder, path, LockName(name), problem);
  if (file.Get() < 0) return Refuse(problem);
  SetLastError(ERROR_SUCCESS);
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
  }
  return new MutexHandle{file.Release()};
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* mutex = static_cast<MutexHandle*>(handle);
  ::close(mutex->fd);  // closing the descriptor drops the lock
  delete mutex;
  return TRUE;
}
