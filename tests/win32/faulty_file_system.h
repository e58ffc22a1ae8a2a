// A file system for tests that behaves like the real one until told to fail: a
// disk that fills up after some bytes, or a call that fails with a chosen errno
// for paths that contain a given text. Calls relative to a folder descriptor are
// matched on the name they are given. The archiver calls it from its decoding
// threads, so its bookkeeping is locked.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "win32/filesystem.h"

namespace win32_testing {

class FaultyFileSystem : public win32::FileSystem {
 public:
  // Installs itself for the lifetime of the object.
  FaultyFileSystem();
  ~FaultyFileSystem() override;
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  // Makes the named call ("open", "write", "fsync", "close", "mkdir", "rename",
  // "unlink", "symlink", "list", "stat") fail with errnum for every path that
  // contains pathPart (write, fsync and close: for files opened with such a path).
  void FailCall(const std::string& call, const std::string& pathPart, int errnum);

  // Lets writes through until bytes have been written, then fails them with ENOSPC.
  void FillDiskAfter(long long bytes);

  // Lets reads of files whose path contains pathPart through until bytes have been
  // read from such files, then fails them with EIO (a disk going bad mid-file).
  void FailReadsAfter(const std::string& pathPart, long long bytes);

  int list_calls() const { return listCalls_; }
  // Counts from now on the named calls ("lstat", "stat", "list") made on paths
  // that contain pathPart; CallsOn gives the count.
  void WatchCalls(const std::string& call, const std::string& pathPart);
  int CallsOn(const std::string& call, const std::string& pathPart) const;

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, std::size_t size) override;
  ssize_t Write(int fd, const void* buffer, std::size_t size) override;
  int Fsync(int fd) override;
  int Close(int fd) override;
  int Stat(const char* path, struct stat* result) override;
  int Lstat(const char* path, struct stat* result) override;
  int Mkdir(const char* path, mode_t mode) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Symlink(const char* target, const char* linkPath) override;
  int ListFolder(const char* path, std::vector<std::string>* names) override;
  int OpenAt(int dirfd, const char* name, int flags, mode_t mode) override;
  int MkdirAt(int dirfd, const char* name, mode_t mode) override;
  int RenameAt(int fromDirfd, const char* from, int toDirfd, const char* to,
               unsigned flags) override;
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override;

 private:
  struct Fault {
    std::string call;
    std::string pathPart;
    int errnum;
  };
  // The errno a call on path must fail with, or 0.
  int FaultFor(const std::string& call, const std::string& path) const;
  int FaultForFd(const std::string& call, int fd) const;
  void NoteFd(int fd, const char* path);
  // How much of a read of size may go through; -1 fails it with EIO.
  long long ReadAllowance(int fd, std::size_t size, bool& watched);
  void Spent(long long* budget, ssize_t bytes);

  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::vector<std::string> fdPaths_;
  long long writeBudget_ = -1;
  std::string readFaultPath_;
  long long readBudget_ = -1;
  std::atomic<int> listCalls_{0};
  void Record(const char* call, const char* path);

  struct Watch {
    std::string call;
    std::string pathPart;
    int count;
  };
  mutable std::mutex watchMutex_;
  std::vector<Watch> watches_;
};

}  // namespace win32_testing
