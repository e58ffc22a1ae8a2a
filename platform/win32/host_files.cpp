/*
 * Reads, writes, replaces, creates and removes whole host files and folders through the Fs() seam,
 * and turns each failure into an Error that names the path and the errno text. Readers share
 * ReadAll, which closes the descriptor it is given whatever happens. Writers share WriteFresh,
 * which creates with O_EXCL, flushes with fsync and unlinks its own file on any failure.
 * ReplaceHostFile writes through WriteFresh under a name from TemporaryNameBeside and renames it
 * over the target. MakeHostFolders recurses upward through parents, and RemoveHostTree recurses
 * downward through entries.
 */
#include "host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "host_path.h"
#include "win32/filesystem.h"

namespace win32 {

Error SystemError(const std::string& what, int errnum) {
  return Error{what + ": " + ErrnoText(errnum), errnum};
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = Fs().Write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes counts as a full disk, so the loop cannot spin. The caller's
    // SystemError then reads ENOSPC from errno.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

namespace {

// Takes ownership of fd and closes it on success and on failure. It stops after the first chunk
// that passes limit, so a result longer than limit tells the caller the file exceeded it. For
// example, with limit 100 a 200-byte file comes back whole from its single 64 KiB chunk.
Expected<std::string> ReadAll(const std::string& path, int fd, std::size_t limit) {
  std::string bytes;
  char chunk[65536];
  while (true) {
    const ssize_t got = Fs().Read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      Fs().Close(fd);
      return SystemError("cannot read " + path, error);
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > limit) break;
  }
  Fs().Close(fd);
  return bytes;
}

}  // namespace

Expected<std::string> ReadHostFile(const std::string& path) {
  const int fd = Fs().Open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return SystemError("cannot open " + path, errno);
  // size_t(-1) is the largest size, so the limit never cuts this read short.
  return ReadAll(path, fd, static_cast<std::size_t>(-1));
}

Expected<std::string> ReadRegularHostFile(const std::string& path, std::size_t limit) {
  // Not blocking: a FIFO put in the file's place must not hang the reader.
  const int fd = Fs().Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return SystemError("cannot open " + path, errno);
  struct stat info {};
  // When fstat fails, info stays zeroed and the kind below reads "something else".
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Fs().Close(fd);
    const char* kind = S_ISFIFO(info.st_mode)                              ? "a FIFO"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                       : S_ISDIR(info.st_mode)                            ? "a folder"
                                                                          : "something else";
    return Error{"the file " + path + " is " + kind + ", no regular file, so it is not read", EINVAL};
  }
  // Checked before any read, so an oversized file is refused without reading its bytes.
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    Fs().Close(fd);
    return Error{"the file " + path + " is larger (" + std::to_string(info.st_size) +
                     " bytes) than any it could be, so it is not read",
                 EFBIG};
  }
  Expected<std::string> bytes = ReadAll(path, fd, limit);
  // The size check above looked at the file before the read, so a longer result means bytes were
  // appended since then.
  if (bytes && bytes->size() > limit) {
    return Error{"the file " + path + " grew while it was read, so it is not used", EFBIG};
  }
  return bytes;
}

namespace {

// Writes bytes into a file that must not exist, flushed; removes it on failure.
Status WriteFresh(const std::string& path, std::string_view bytes, mode_t mode) {
  // O_EXCL makes an existing path fail with EEXIST, so the file written is always one this call
  // created.
  const int fd = Fs().Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return SystemError("cannot create " + path, errno);
  if (!WriteAll(fd, bytes) || Fs().Fsync(fd) != 0) {
    // errno is saved before Close and Unlink can overwrite it.
    const int error = errno;
    Fs().Close(fd);
    Fs().Unlink(path.c_str());
    return SystemError("cannot write " + path, error);
  }
  if (Fs().Close(fd) != 0) {
    const int error = errno;
    Fs().Unlink(path.c_str());
    return SystemError("cannot write " + path, error);
  }
  return {};
}

}  // namespace

Status WriteNewHostFile(const std::string& path, std::string_view bytes, mode_t mode) {
  return WriteFresh(path, bytes, mode);
}

std::string TemporaryNameBeside(const std::string& path) {
  // The pid keeps processes apart and the atomic counter keeps calls within one process apart,
  // e.g. ".user.reg.tmp-4242-3" beside "user.reg".
  static std::atomic<unsigned> counter{0};
  const std::string folder = HostParent(path);
  return JoinHost(folder, "." + HostBaseName(path) + ".tmp-" + std::to_string(::getpid()) + "-" +
                              std::to_string(++counter));
}

Status ReplaceHostFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string temporary = TemporaryNameBeside(path);
  Status written = WriteFresh(temporary, bytes, mode);
  if (!written) return written;
  // If the rename fails, the temporary is unlinked so that no stray copy is left beside path.
  if (Fs().Rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    Fs().Unlink(temporary.c_str());
    return SystemError("cannot replace " + path, error);
  }
  return {};
}

Status MakeHostFolders(const std::string& path) {
  struct stat info {};
  if (Fs().Stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return SystemError("cannot create the folder " + path, ENOTDIR);
  }
  const std::string parent = HostParent(path);
  // The recursion stops where HostParent returns its argument unchanged.
  if (parent != path) {
    Status made = MakeHostFolders(parent);
    if (!made) return made;
  }
  // EEXIST is accepted because another process may create the folder between the Stat above and
  // this Mkdir.
  if (Fs().Mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    return SystemError("cannot create the folder " + path, errno);
  }
  return {};
}

Status RemoveHostTree(const std::string& path) {
  struct stat info {};
  // Lstat rather than Stat, so a link to a folder is unlinked itself instead of being emptied.
  if (Fs().Lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return SystemError("cannot remove " + path, errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    if (Fs().Unlink(path.c_str()) != 0) return SystemError("cannot remove " + path, errno);
    return {};
  }
  std::vector<std::string> names;
  if (Fs().ListFolder(path.c_str(), &names) != 0) return SystemError("cannot list " + path, errno);
  // Children are removed first because Rmdir succeeds only on an empty folder. The first failure
  // stops the walk and leaves the remaining entries in place.
  for (const std::string& name : names) {
    Status removed = RemoveHostTree(JoinHost(path, name));
    if (!removed) return removed;
  }
  if (Fs().Rmdir(path.c_str()) != 0) return SystemError("cannot remove " + path, errno);
  return {};
}

}  // namespace win32
