/*
 * Implements Win32 kernel calls over the host file system. Each call maps its Windows path through
 * ToHostPath and acts through the Fs() seam. On failure it returns the call's error value after
 * storing a Win32 code in a per-thread last error. Path-mapping failures become codes through
 * PathErrorCode, and errno failures through Win32ErrorFromErrno. The directory calls first make
 * sure the prefix exists, then hand out fixed Windows paths through CopyOut.
 */
#include "win32/kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "errors.h"
#include "win32/codepage.h"
#include "win32/filesystem.h"
#include "win32/paths.h"
#include "win32/prefix.h"

namespace {

// thread_local, so each thread reads back only the error its own calls set.
thread_local DWORD lastError = ERROR_SUCCESS;

constexpr std::string_view kTempPath = "C:\\WINDOWS\\TEMP\\";
constexpr std::string_view kWindowsDirectory = "C:\\WINDOWS";

// The error code for a path that could not be mapped.
DWORD PathErrorCode(const win32::Error& error) {
  // Text that cannot be converted (EILSEQ) and a bad name (EINVAL) get codes of their own; every
  // other errnum reads as a path not found.
  switch (error.errnum) {
    case EILSEQ:
      return ERROR_NO_UNICODE_TRANSLATION;
    case EINVAL:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_PATH_NOT_FOUND;
  }
}

// Copies text with its terminator when it fits; otherwise writes nothing and
// gives the size needed, terminator included, as the directory calls do.
DWORD CopyOut(std::string_view text, LPSTR buffer, DWORD size) {
  // For example, "C:\WINDOWS" is 10 characters: with size 10 nothing is written and 11 is
  // returned; with size 11 the text and terminator are copied and 10 is returned.
  if (buffer == nullptr || text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(text.size() + 1);
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

// Maps a path, setting the last error when it cannot be.
bool MapPath(LPCSTR path, std::string& host) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  win32::Expected<std::string> mapped = win32::ToHostPath(path);
  if (!mapped) {
    SetLastError(PathErrorCode(mapped.error()));
    return false;
  }
  host = std::move(*mapped);
  return true;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

DWORD GetModuleFileNameA(HINSTANCE hModule, LPSTR buffer, DWORD size) {
  // Only the calling program's own module, given as a null handle, is answered.
  if (hModule != nullptr || buffer == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char self[PATH_MAX];
  // readlink adds no terminator, so the path is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  win32::Expected<std::string> path = win32::ToWindowsPath(std::string(self, static_cast<std::size_t>(length)));
  if (!path) {
    SetLastError(PathErrorCode(path.error()));
    return 0;
  }
  // When the buffer is too small, the path is cut to size - 1 bytes plus a terminator and size is
  // returned. For example, a 20-byte path with size 8 copies 7 bytes and returns 8.
  if (path->size() + 1 > size) {
    std::memcpy(buffer, path->data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path->c_str(), path->size() + 1);
  return static_cast<DWORD>(path->size());
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  // The prefix is made or completed first, so the fixed folder returned below exists on the host.
  if (win32::Expected<std::string> prefix = win32::EnsurePrefix(); !prefix) {
    SetLastError(PathErrorCode(prefix.error()));
    return 0;
  }
  return CopyOut(kTempPath, buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  if (win32::Expected<std::string> prefix = win32::EnsurePrefix(); !prefix) {
    SetLastError(PathErrorCode(prefix.error()));
    return 0;
  }
  return CopyOut(kWindowsDirectory, buffer, size);
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  win32::Expected<std::string> shortName = win32::ShortPathName(longPath);
  if (!shortName) {
    // ENOENT from ShortPathName means the file itself is missing, so it gets the file code rather
    // than the path code.
    SetLastError(shortName.error().errnum == ENOENT ? ERROR_FILE_NOT_FOUND
                                                    : PathErrorCode(shortName.error()));
    return 0;
  }
  return CopyOut(*shortName, shortPath, size);
}

BOOL DeleteFileA(LPCSTR path) {
  std::string host;
  if (!MapPath(path, host)) return FALSE;
  struct stat info {};
  // Lstat, so a link is deleted as itself. A folder is refused with access denied instead of being
  // unlinked.
  if (win32::Fs().Lstat(host.c_str(), &info) != 0) {
    SetLastError(win32::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  if (S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (win32::Fs().Unlink(host.c_str()) != 0) {
    SetLastError(win32::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

HFILE _lcreat(LPCSTR path, int attribute) {
  std::string host;
  if (!MapPath(path, host)) return HFILE_ERROR;
  // Bit 0 of the attribute asks for read-only, which drops every write bit from the mode.
  const mode_t mode = (attribute & 1) != 0 ? 0444 : 0644;
  const int fd = win32::Fs().Open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) {
    SetLastError(win32::Win32ErrorFromErrno(errno));
    return HFILE_ERROR;
  }
  // The host descriptor itself serves as the HFILE that _lwrite and _lclose take back.
  return fd;
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) {
  if (buffer == nullptr && count > 0) return static_cast<UINT>(HFILE_ERROR);
  UINT done = 0;
  // Loops over short writes; a write of zero bytes is reported as a full disk.
  while (done < count) {
    const ssize_t written = win32::Fs().Write(file, buffer + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      SetLastError(win32::Win32ErrorFromErrno(written < 0 ? errno : ENOSPC));
      return static_cast<UINT>(HFILE_ERROR);
    }
    done += static_cast<UINT>(written);
  }
  return done;
}

HFILE _lclose(HFILE file) {
  if (win32::Fs().Close(file) != 0) {
    SetLastError(win32::Win32ErrorFromErrno(errno));
    return HFILE_ERROR;
  }
  return 0;
}

bool FileExists(std::string_view windowsPath) {
  win32::Expected<std::string> host = win32::ToHostPath(windowsPath);
  if (!host) return false;
  struct stat info {};
  return win32::Fs().Stat(host->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExtractFilePath(std::string_view windowsPath) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < windowsPath.size(); ++i) {
    const auto b = static_cast<unsigned char>(windowsPath[i]);
    // A CP932 lead byte and its trail byte are skipped together, so a trail byte of 0x5C is not
    // taken for a backslash. end is one past the last backslash or colon: "C:\A\B.TXT" gives
    // "C:\A\", and "B.TXT" gives "".
    if (win32::IsCp932LeadByte(b) && i + 1 < windowsPath.size()) {
      ++i;
    } else if (b == '\\' || b == ':') {
      end = i + 1;
    }
  }
  return std::string(windowsPath.substr(0, end));
}
