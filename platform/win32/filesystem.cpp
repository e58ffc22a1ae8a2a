/*
 * Implements FileSystem as thin wrappers that hand each call straight to the POSIX or Linux
 * function for the same job, returning its result and leaving its errno. Open and OpenAt add
 * O_CLOEXEC, and the two listing calls return names without "." and "..". Fs() hands out one
 * NotingFileSystem, which forwards every call to Backend(): the file system installed by
 * SetFileSystemForTesting, or the real one when none is installed. After a path-based call
 * succeeds in creating or removing an entry, it notes the change to the listing cache and keeps
 * the caller's errno.
 */
#include "win32/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "listing_cache.h"

namespace win32 {

// O_CLOEXEC is always added, so the descriptor is closed in any program this process execs;
// callers need not pass it.
int FileSystem::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}
ssize_t FileSystem::Read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}
ssize_t FileSystem::Write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
off_t FileSystem::Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int FileSystem::Fsync(int fd) { return ::fsync(fd); }
int FileSystem::Close(int fd) { return ::close(fd); }
int FileSystem::Stat(const char* path, struct stat* result) { return ::stat(path, result); }
int FileSystem::Lstat(const char* path, struct stat* result) { return ::lstat(path, result); }
int FileSystem::StatVfs(const char* path, struct statvfs* result) {
  return ::statvfs(path, result);
}
int FileSystem::Mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileSystem::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileSystem::Unlink(const char* path) { return ::unlink(path); }
int FileSystem::Rmdir(const char* path) { return ::rmdir(path); }
int FileSystem::Utimens(const char* path, const struct timespec times[2]) {
  // AT_FDCWD and flags 0 make this act like the path form: a relative path starts at the working
  // folder and a final symlink is followed.
  return ::utimensat(AT_FDCWD, path, times, 0);
}
int FileSystem::Chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }
int FileSystem::Symlink(const char* target, const char* linkPath) {
  return ::symlink(target, linkPath);
}

namespace {

// Reads a folder's names and closes it; 0, or -1 with errno.
int ReadNames(DIR* dir, std::vector<std::string>* names) {
  // The vector is replaced, not appended to; on a read error it keeps the names read so far.
  names->clear();
  // readdir returns null both at the end and on failure, so errno, cleared first, is what tells
  // the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names->emplace_back(entry->d_name);
    }
  }
  // closedir may change errno, so the readdir error is kept across it.
  const int error = errno;
  ::closedir(dir);
  errno = error;
  return error == 0 ? 0 : -1;
}

}  // namespace

// When opendir fails, names is left as it was and errno is the one opendir set.
int FileSystem::ListFolder(const char* path, std::vector<std::string>* names) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  return ReadNames(dir, names);
}

int FileSystem::OpenAt(int dirfd, const char* name, int flags, mode_t mode) {
  return ::openat(dirfd, name, flags | O_CLOEXEC, mode);
}
int FileSystem::MkdirAt(int dirfd, const char* name, mode_t mode) {
  return ::mkdirat(dirfd, name, mode);
}
int FileSystem::RenameAt(int fromDirfd, const char* from, int toDirfd, const char* to,
                         unsigned flags) {
  // flags go through as renameat2 takes them; 0 acts like a plain renameat.
  return ::renameat2(fromDirfd, from, toDirfd, to, flags);
}
int FileSystem::UnlinkAt(int dirfd, const char* name, int flags) {
  return ::unlinkat(dirfd, name, flags);
}
int FileSystem::StatAt(int dirfd, const char* name, struct stat* result, int flags) {
  return ::fstatat(dirfd, name, result, flags);
}
int FileSystem::UtimensAt(int dirfd, const char* name, const struct timespec times[2],
                          int flags) {
  return ::utimensat(dirfd, name, times, flags);
}
int FileSystem::Futimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
ssize_t FileSystem::Pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}
int FileSystem::SyncFs(int fd) { return ::syncfs(fd); }

int FileSystem::ListFolderAt(int dirfd, std::vector<std::string>* names) {
  // fdopendir takes the descriptor over, and reads from its offset: a fresh one.
  const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  DIR* dir = ::fdopendir(fd);
  // When fdopendir fails it has not taken the descriptor, so the descriptor is closed here and
  // fdopendir's errno is put back afterwards.
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ReadNames(dir, names);
}

namespace {

// The installed test file system; null means the real one. It is atomic so that a swap made on one
// thread is seen whole by another.
std::atomic<FileSystem*> replacement{nullptr};

// The real file system is built on first use, and the pointer is read again on every call, so a
// swap applies to the very next call.
FileSystem& Backend() {
  static FileSystem real;
  FileSystem* installed = replacement.load();
  return installed != nullptr ? *installed : real;
}

// What Fs() hands out: forwards every call to the file system in use and tells
// the listing cache about the entries that appeared or went away.
class NotingFileSystem final : public FileSystem {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = Backend().Open(path, flags, mode);
    // Any successful open with O_CREAT is noted, whether the file was new or already there; an
    // open without O_CREAT changes no listing and is not noted.
    if (fd >= 0 && (flags & O_CREAT) != 0) Keep([&] { NoteCreated(path); });
    return fd;
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    return Backend().Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    return Backend().Write(fd, buffer, size);
  }
  off_t Seek(int fd, off_t offset, int whence) override {
    return Backend().Seek(fd, offset, whence);
  }
  int Fsync(int fd) override { return Backend().Fsync(fd); }
  int Close(int fd) override { return Backend().Close(fd); }
  int Stat(const char* path, struct stat* result) override {
    return Backend().Stat(path, result);
  }
  int Lstat(const char* path, struct stat* result) override {
    return Backend().Lstat(path, result);
  }
  int StatVfs(const char* path, struct statvfs* result) override {
    return Backend().StatVfs(path, result);
  }
  int Mkdir(const char* path, mode_t mode) override {
    const int result = Backend().Mkdir(path, mode);
    if (result == 0) Keep([&] { NoteCreated(path); });
    return result;
  }
  int Rename(const char* from, const char* to) override {
    // A rename is noted as the old name leaving its folder and the new name appearing in its own,
    // the same pair whether or not both names share a folder.
    const int result = Backend().Rename(from, to);
    if (result == 0) {
      Keep([&] {
        NoteRemoved(from);
        NoteCreated(to);
      });
    }
    return result;
  }
  int Unlink(const char* path) override {
    const int result = Backend().Unlink(path);
    if (result == 0) Keep([&] { NoteRemoved(path); });
    return result;
  }
  int Rmdir(const char* path) override {
    const int result = Backend().Rmdir(path);
    if (result == 0) Keep([&] { NoteRemoved(path); });
    return result;
  }
  int Utimens(const char* path, const struct timespec times[2]) override {
    return Backend().Utimens(path, times);
  }
  int Chmod(const char* path, mode_t mode) override { return Backend().Chmod(path, mode); }
  int Symlink(const char* target, const char* linkPath) override {
    const int result = Backend().Symlink(target, linkPath);
    if (result == 0) Keep([&] { NoteCreated(linkPath); });
    return result;
  }
  int ListFolder(const char* path, std::vector<std::string>* names) override {
    return Backend().ListFolder(path, names);
  }
  // Changes made relative to a descriptor have no path to note; the listings
  // they touch are seen as changed by their folder's time, and their callers
  // drop the cache when they are done (ForgetCachedListings).
  int OpenAt(int dirfd, const char* name, int flags, mode_t mode) override {
    return Backend().OpenAt(dirfd, name, flags, mode);
  }
  int MkdirAt(int dirfd, const char* name, mode_t mode) override {
    return Backend().MkdirAt(dirfd, name, mode);
  }
  int RenameAt(int fromDirfd, const char* from, int toDirfd, const char* to,
               unsigned flags) override {
    return Backend().RenameAt(fromDirfd, from, toDirfd, to, flags);
  }
  int UnlinkAt(int dirfd, const char* name, int flags) override {
    return Backend().UnlinkAt(dirfd, name, flags);
  }
  int StatAt(int dirfd, const char* name, struct stat* result, int flags) override {
    return Backend().StatAt(dirfd, name, result, flags);
  }
  int UtimensAt(int dirfd, const char* name, const struct timespec times[2], int flags) override {
    return Backend().UtimensAt(dirfd, name, times, flags);
  }
  int Futimens(int fd, const struct timespec times[2]) override {
    return Backend().Futimens(fd, times);
  }
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override {
    return Backend().Pread(fd, buffer, size, offset);
  }
  int SyncFs(int fd) override { return Backend().SyncFs(fd); }
  int ListFolderAt(int dirfd, std::vector<std::string>* names) override {
    return Backend().ListFolderAt(dirfd, names);
  }

 private:
  // Updating the cache makes system calls of its own; the caller's errno must
  // still be the one of its call.
  template <class F>
  static void Keep(F update) {
    // The update's own errno is thrown away, so a failed note never shows to the caller.
    const int saved = errno;
    update();
    errno = saved;
  }
};

}  // namespace

FileSystem& Fs() {
  // One object serves all callers. It holds no state, so Backend() decides call by call which file
  // system is used.
  static NotingFileSystem noting;
  return noting;
}

void SetFileSystemForTesting(FileSystem* fileSystem) {
  // Null puts the real file system back. The cached listings were read through the previous file
  // system, so they are dropped.
  replacement.store(fileSystem);
  ForgetListings();
}

const char* ErrnoText(int errnum) { return std::strerror(errnum); }

}  // namespace win32
