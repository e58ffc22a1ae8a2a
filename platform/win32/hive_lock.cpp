/*
 * Locks the prefix folder in the constructor, retrying flock calls cut short by signals, and
 * releases the lock by closing the descriptor on destruction.
 */
#include "hive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

HiveLock::HiveLock(const std::string& prefix) {
  fd_ = ::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

HiveLock::~HiveLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace win32
