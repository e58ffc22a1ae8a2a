/*
 * Wraps the real file system for tests and fails chosen calls on request. Every override first
 * asks FaultFor or FaultForFd whether a queued fault matches, and if so returns -1 with that errno
 * without calling the real file system; otherwise it forwards the call. Open and OpenAt remember
 * which path each descriptor came from, so write, fsync and close faults can be matched by path.
 * Separate byte budgets shorten or fail reads and writes. Fault, budget and descriptor state sit
 * under mutex_; the call counters sit under watchMutex_.
 */
#include "win32/faulty_file_system.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace win32_testing {

FaultyFileSystem::FaultyFileSystem() { win32::SetFileSystemForTesting(this); }

// Uninstalls on destruction, so the object must outlive every file call it is meant to intercept.
FaultyFileSystem::~FaultyFileSystem() { win32::SetFileSystemForTesting(nullptr); }

void FaultyFileSystem::FailCall(const std::string& call, const std::string& pathPart,
                                int errnum) {
  std::lock_guard lock(mutex_);
  // Faults are kept in the order they were added; FaultFor returns the first match, so an earlier
  // fault on the same call wins over a later one. An empty pathPart matches every path.
  faults_.push_back(Fault{call, pathPart, errnum});
}

void FaultyFileSystem::FillDiskAfter(long long bytes) {
  std::lock_guard lock(mutex_);
  writeBudget_ = bytes;
}

int FaultyFileSystem::FaultFor(const std::string& call, const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const Fault& fault : faults_) {
    // The match is a plain substring test: "LOCKED" matches "C:\WINDOWS\LOCKED.INI" but not a
    // lowercase "locked".
    if (fault.call == call && path.find(fault.pathPart) != std::string::npos) return fault.errnum;
  }
  return 0;
}

int FaultyFileSystem::FaultForFd(const std::string& call, int fd) const {
  // The path is copied under the lock and FaultFor is called after the lock is released, because
  // FaultFor locks mutex_ itself and std::mutex would deadlock if locked twice. A descriptor that
  // was never noted gives no fault.
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (fd < 0 || static_cast<std::size_t>(fd) >= fdPaths_.size()) return 0;
    path = fdPaths_[static_cast<std::size_t>(fd)];
  }
  return FaultFor(call, path);
}

// Evaluates its argument once; if it is nonzero, sets errno to it and returns -1 from the
// enclosing function. That fits both the int and the ssize_t overrides.
#define FAIL_IF(errnum)       \
  do {                        \
    if (const int e = (errnum)) { \
      errno = e;              \
      return -1;              \
    }                         \
  } while (false)

void FaultyFileSystem::NoteFd(int fd, const char* path) {
  // A failed open (-1) is not recorded. Otherwise the table grows to fd + 1 entries, and a reused
  // descriptor number overwrites the old path.
  if (fd < 0) return;
  std::lock_guard lock(mutex_);
  if (fdPaths_.size() <= static_cast<std::size_t>(fd)) fdPaths_.resize(static_cast<std::size_t>(fd) + 1);
  fdPaths_[static_cast<std::size_t>(fd)] = path;
}

int FaultyFileSystem::Open(const char* path, int flags, mode_t mode) {
  FAIL_IF(FaultFor("open", path));
  const int fd = FileSystem::Open(path, flags, mode);
  NoteFd(fd, path);
  return fd;
}

int FaultyFileSystem::OpenAt(int dirfd, const char* name, int flags, mode_t mode) {
  FAIL_IF(FaultFor("open", name));
  const int fd = FileSystem::OpenAt(dirfd, name, flags, mode);
  // Only the name passed in is recorded, not the folder the descriptor stands for, so faults on
  // these descriptors match on that name alone.
  NoteFd(fd, name);
  return fd;
}

int FaultyFileSystem::MkdirAt(int dirfd, const char* name, mode_t mode) {
  FAIL_IF(FaultFor("mkdir", name));
  return FileSystem::MkdirAt(dirfd, name, mode);
}

int FaultyFileSystem::RenameAt(int fromDirfd, const char* from, int toDirfd, const char* to,
                               unsigned flags) {
  // Rename faults are matched on the destination name, not on the source.
  FAIL_IF(FaultFor("rename", to));
  return FileSystem::RenameAt(fromDirfd, from, toDirfd, to, flags);
}

void FaultyFileSystem::FailReadsAfter(const std::string& pathPart, long long bytes) {
  std::lock_guard lock(mutex_);
  readFaultPath_ = pathPart;
  readBudget_ = bytes;
}

long long FaultyFileSystem::ReadAllowance(int fd, std::size_t size, bool& watched) {
  std::lock_guard lock(mutex_);
  // A read is watched only while a budget is set (not -1) and the descriptor's recorded path
  // contains readFaultPath_. Example: with FailReadsAfter("x", 10), two reads of 8 bytes get 8 and
  // then 2 bytes, and the third read fails.
  watched = readBudget_ >= 0 && fd >= 0 && static_cast<std::size_t>(fd) < fdPaths_.size() &&
            fdPaths_[static_cast<std::size_t>(fd)].find(readFaultPath_) != std::string::npos;
  if (!watched) return static_cast<long long>(size);
  if (readBudget_ == 0) return -1;
  return std::min(static_cast<long long>(size), readBudget_);
}

void FaultyFileSystem::Spent(long long* budget, ssize_t bytes) {
  std::lock_guard lock(mutex_);
  // -1 stands for no budget and is left as it is. Failed or empty transfers spend nothing, and the
  // budget never drops below 0, which makes the next watched call fail.
  if (bytes > 0 && *budget >= 0) *budget = std::max(0LL, *budget - bytes);
}

ssize_t FaultyFileSystem::Read(int fd, void* buffer, std::size_t size) {
  bool watched = false;
  const long long allowed = ReadAllowance(fd, size, watched);
  if (allowed < 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = FileSystem::Read(fd, buffer, static_cast<std::size_t>(allowed));
  // Only the bytes actually read are spent; an end of file spends nothing.
  if (watched) Spent(&readBudget_, got);
  return got;
}

ssize_t FaultyFileSystem::Pread(int fd, void* buffer, std::size_t size, off_t offset) {
  bool watched = false;
  const long long allowed = ReadAllowance(fd, size, watched);
  if (allowed < 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = FileSystem::Pread(fd, buffer, static_cast<std::size_t>(allowed), offset);
  if (watched) Spent(&readBudget_, got);
  return got;
}

ssize_t FaultyFileSystem::Write(int fd, const void* buffer, std::size_t size) {
  // Path faults are checked before the disk budget. The budget counts writes to all descriptors
  // together.
  FAIL_IF(FaultForFd("write", fd));
  {
    std::lock_guard lock(mutex_);
    if (writeBudget_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    if (writeBudget_ > 0 && static_cast<long long>(size) > writeBudget_) {
      // A write larger than what is left becomes a short write. With FillDiskAfter(4), a 9-byte
      // write writes 4 bytes and leaves the budget at 0, so the next write fails with ENOSPC.
      size = static_cast<std::size_t>(writeBudget_);
    }
  }
  const ssize_t written = FileSystem::Write(fd, buffer, size);
  Spent(&writeBudget_, written);
  return written;
}

int FaultyFileSystem::Fsync(int fd) {
  FAIL_IF(FaultForFd("fsync", fd));
  return FileSystem::Fsync(fd);
}

int FaultyFileSystem::Close(int fd) {
  // The fault is looked up before the recorded path is cleared, and the real close runs before the
  // fault is reported, so the descriptor is released even when the call reports failure.
  const int fault = FaultForFd("close", fd);
  {
    std::lock_guard lock(mutex_);
    if (fd >= 0 && static_cast<std::size_t>(fd) < fdPaths_.size()) {
      fdPaths_[static_cast<std::size_t>(fd)].clear();
    }
  }
  const int result = FileSystem::Close(fd);
  FAIL_IF(fault);
  return result;
}

int FaultyFileSystem::Stat(const char* path, struct stat* result) {
  // Calls are counted before the fault check, so calls that fail are counted too.
  Record("stat", path);
  FAIL_IF(FaultFor("stat", path));
  return FileSystem::Stat(path, result);
}

int FaultyFileSystem::Lstat(const char* path, struct stat* result) {
  Record("lstat", path);
  FAIL_IF(FaultFor("lstat", path));
  return FileSystem::Lstat(path, result);
}

int FaultyFileSystem::Mkdir(const char* path, mode_t mode) {
  FAIL_IF(FaultFor("mkdir", path));
  return FileSystem::Mkdir(path, mode);
}

int FaultyFileSystem::Rename(const char* from, const char* to) {
  FAIL_IF(FaultFor("rename", to));
  return FileSystem::Rename(from, to);
}

int FaultyFileSystem::Unlink(const char* path) {
  FAIL_IF(FaultFor("unlink", path));
  return FileSystem::Unlink(path);
}

int FaultyFileSystem::Symlink(const char* target, const char* linkPath) {
  FAIL_IF(FaultFor("symlink", linkPath));
  return FileSystem::Symlink(target, linkPath);
}

void FaultyFileSystem::WatchCalls(const std::string& call, const std::string& pathPart) {
  std::lock_guard lock(watchMutex_);
  watches_.push_back(Watch{call, pathPart, 0});
}

void FaultyFileSystem::Record(const char* call, const char* path) {
  std::lock_guard lock(watchMutex_);
  for (Watch& watch : watches_) {
    // Every watch that matches is counted, so overlapping watches on the same call each get the
    // call.
    if (watch.call == call && std::string_view(path).find(watch.pathPart) != std::string_view::npos) ++watch.count;
  }
}

int FaultyFileSystem::CallsOn(const std::string& call, const std::string& pathPart) const {
  std::lock_guard lock(watchMutex_);
  for (const Watch& watch : watches_) {
    // Looks up the watch by the exact pathPart given to WatchCalls, not by substring; an unwatched
    // pair gives 0.
    if (watch.call == call && watch.pathPart == pathPart) return watch.count;
  }
  return 0;
}

int FaultyFileSystem::ListFolder(const char* path, std::vector<std::string>* names) {
  // The counter is atomic and counts every call, including ones that then fail.
  ++listCalls_;
  Record("list", path);
  FAIL_IF(FaultFor("list", path));
  return FileSystem::ListFolder(path, names);
}

}  // namespace win32_testing
