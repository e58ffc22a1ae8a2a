// The lock that serialises the read-modify-write of a prefix's hive files
// between our processes: two programs changing a hive at once must not lose one
// another's values.
#pragma once

#include <string>

namespace win32 {

// Holds an exclusive flock on the prefix folder itself, so that no file of ours
// is left in the prefix, from construction to destruction. A prefix that cannot
// be opened is not locked; the hive's own read or write then reports the fault.
class HiveLock {
 public:
  explicit HiveLock(const std::string& prefix);
  ~HiveLock();
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace win32
