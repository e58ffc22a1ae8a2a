// Failures of the file system, injected through the seam: a disk that fills up in
// the middle of a file, I/O errors while writing, flushing, renaming and reading,
// and too little free space for what the archive declares.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "lzh_media.h"
#include "support/temp_home.h"
#include "unlha32/unlha32.h"
#include "win32/filesystem.h"
#include "win32/prefix.h"

namespace fs = std::filesystem;

namespace {

using namespace unlha32_test;

// The real file system, except for what a test asks to fail. The extraction
// calls it from its decoding threads, so its bookkeeping is locked.
class FaultyFileSystem : public win32::FileSystem {
 public:
  // Remembers the descriptor of any path whose name ends in exactly ".LZH", as PACKAGE.LZH does,
  // so read faults reach only the archive and never the files being written.
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = win32::FileSystem::Open(path, flags, mode);
    const std::string name(path);
    std::lock_guard lock(mutex);
    if (fd >= 0 && name.size() > 4 && name.substr(name.size() - 4) == ".LZH") archiveFds.insert(fd);
    return fd;
  }
  // Only opens with O_CREAT start a byte counter at zero, so write faults touch the files the
  // extraction creates and never the archive it reads.
  int OpenAt(int dirfd, const char* name, int flags, mode_t mode) override {
    const int fd = win32::FileSystem::OpenAt(dirfd, name, flags, mode);
    std::lock_guard lock(mutex);
    if (fd >= 0 && (flags & O_CREAT) != 0) writtenTo[fd] = 0;
    return fd;
  }
  // With writeErrno set, each created file takes at most failAfterBytes: the write that would
  // cross the limit is cut to the remainder and the next write fails. With 130000 and 65536-byte
  // writes, a 150000-byte file gets 65536, then 64464, then ENOSPC, while smaller files never
  // fail.
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    {
      std::lock_guard lock(mutex);
      const auto file = writtenTo.find(fd);
      if (writeErrno != 0 && file != writtenTo.end()) {
        if (file->second >= failAfterBytes) {
          errno = writeErrno;
          return -1;
        }
        size = std::min<std::size_t>(size, failAfterBytes - file->second);
        file->second += size;
      }
    }
    return win32::FileSystem::Write(fd, buffer, size);
  }
  // Counts reads of archive descriptors only: with readsBeforeFailure N, the first N reads succeed
  // and read N+1 and every later one fail.
  ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) override {
    {
      std::lock_guard lock(mutex);
      if (readErrno != 0 && archiveFds.count(fd) != 0 && ++reads > readsBeforeFailure) {
        errno = readErrno;
        return -1;
      }
    }
    return win32::FileSystem::Pread(fd, buffer, size, offset);
  }
  // SyncFs and Fsync read the same fsyncErrno, so one field fails both the flush of a single file
  // and the flush of the whole file system.
  int SyncFs(int fd) override {
    if (fsyncErrno != 0) {
      errno = fsyncErrno;
      return -1;
    }
    return win32::FileSystem::SyncFs(fd);
  }
  int Fsync(int fd) override {
    if (fsyncErrno != 0) {
      errno = fsyncErrno;
      return -1;
    }
    return win32::FileSystem::Fsync(fd);
  }
  // rfind(from, 0) is a prefix test on the source name, so only renames out of ".unlha-" temporary
  // names fail.
  int RenameAt(int fromDirfd, const char* from, int toDirfd, const char* to,
               unsigned flags) override {
    // Only putting things in place fails; giving them back works.
    if (renameErrno != 0 && std::string(from).rfind(".unlha-", 0) == 0) {
      errno = renameErrno;
      return -1;
    }
    return win32::FileSystem::RenameAt(fromDirfd, from, toDirfd, to, flags);
  }
  // A non-negative freeBytes replaces the reported space with 4096-byte blocks, rounded down: 64 *
  // 1024 gives 16 blocks. A negative value keeps the real figures.
  int StatVfs(const char* path, struct statvfs* result) override {
    const int r = win32::FileSystem::StatVfs(path, result);
    if (r == 0 && freeBytes >= 0) {
      result->f_frsize = 4096;
      result->f_bavail = static_cast<fsblkcnt_t>(freeBytes / 4096);
    }
    return r;
  }
  // Forgets the descriptor, so a number the kernel hands out again starts with no counter and is
  // not taken for the archive.
  int Close(int fd) override {
    {
      std::lock_guard lock(mutex);
      writtenTo.erase(fd);
      archiveFds.erase(fd);
    }
    return win32::FileSystem::Close(fd);
  }

  // Turns every fault off and sets freeBytes back to -1, the value that keeps the real free space;
  // cases in one test call it so no fault carries over.
  void Reset() {
    std::lock_guard lock(mutex);
    writeErrno = 0;
    failAfterBytes = 0;
    writtenTo.clear();
    readErrno = 0;
    reads = 0;
    readsBeforeFailure = 0;
    fsyncErrno = 0;
    renameErrno = 0;
    freeBytes = -1;
    archiveFds.clear();
  }

  // Guards writtenTo, archiveFds and reads, which the decoding threads update; the other fault
  // fields are set before Unlha runs.
  std::mutex mutex;
  int writeErrno = 0;
  std::size_t failAfterBytes = 0;
  std::map<int, std::size_t> writtenTo;  // per file being written
  int readErrno = 0;
  int reads = 0;
  int readsBeforeFailure = 0;
  int fsyncErrno = 0;
  int renameErrno = 0;
  long long freeBytes = -1;
  std::set<int> archiveFds;
};

class SeamFailures : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(win32::EnsurePrefix().ok()); }
  void SetUp() override {
    work = testing_support::MakeTempDir("seam");
    source = work + "/source";
    names = MakeSampleTree(source);
    archive = work + "/PACKAGE.LZH";
    MakeJlhaArchive(source, names, "2o5", archive);
    destination = work + "/out";
    // An older version of the noisy file is installed already.
    testing_support::WriteFile(destination + "/ﾃﾞｰﾀ/ｶﾀｶﾅ.bin", "old version");
    // Installed only once the fixture's own files exist; TearDown removes it so later tests get
    // the real file system.
    win32::SetFileSystemForTesting(&faulty);
  }
  void TearDown() override { win32::SetFileSystemForTesting(nullptr); }

  // No log buffer is passed; results come through the return value and the recording UI.
  int Extract() {
    return Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(destination)).c_str(),
                 nullptr, 0);
  }
  // The destination is exactly as it was: the old file, and nothing else.
  void ExpectOldVersionKept() {
    EXPECT_TRUE(testing_support::ReadFile(destination + "/ﾃﾞｰﾀ/ｶﾀｶﾅ.bin") == "old version");
    // The whole listing is compared, so any leftover file or folder from a failed extraction fails
    // the test.
    EXPECT_EQ(ListTree(destination), (std::vector<std::string>{"ﾃﾞｰﾀ/", "ﾃﾞｰﾀ/ｶﾀｶﾅ.bin"}));
    EXPECT_TRUE(TempFilesBelow(work).empty());
  }

  FaultyFileSystem faulty;
  ScopedRecordingUi recording;
  std::string work, source, archive, destination;
  std::vector<std::string> names;
};

TEST_F(SeamFailures, DiskFullInTheMiddleOfAFile) {
  // Every file of the sample tree but the 150000-byte one is smaller than this.
  faulty.writeErrno = ENOSPC;
  // Only the 150000-byte file reaches this limit, so the one failure must name that entry and the
  // old file must survive its half-written replacement.
  faulty.failAfterBytes = 130000;
  EXPECT_EQ(Extract(), ERROR_DISK_SPACE);
  ASSERT_EQ(recording.ui.failures.size(), 1u);
  EXPECT_EQ(recording.ui.failures[0].entry, "ﾃﾞｰﾀ\\ｶﾀｶﾅ.bin");
  ExpectOldVersionKept();
}

TEST_F(SeamFailures, WriteFlushAndRenameErrors) {
  struct Case {
    const char* label;
    // A pointer to member lets each case choose which fault field to set on the same object.
    int FaultyFileSystem::*field;
    int errnum;
    int result;
  };
  const Case cases[] = {
      {"write EIO", &FaultyFileSystem::writeErrno, EIO, ERROR_CANNOT_WRITE},
      {"write EDQUOT", &FaultyFileSystem::writeErrno, EDQUOT, ERROR_DISK_SPACE},
      {"fsync EIO", &FaultyFileSystem::fsyncErrno, EIO, ERROR_CANNOT_WRITE},
      {"fsync ENOSPC", &FaultyFileSystem::fsyncErrno, ENOSPC, ERROR_DISK_SPACE},
      {"rename EIO", &FaultyFileSystem::renameErrno, EIO, ERROR_CANNOT_WRITE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    faulty.Reset();
    faulty.*c.field = c.errnum;
    // A limit of zero makes the first write to every created file fail at once.
    faulty.failAfterBytes = 0;
    // A fresh RecordingUi per case, so the count of failures is checked per case.
    recording.ui = RecordingUi{};
    EXPECT_EQ(Extract(), c.result);
    ASSERT_EQ(recording.ui.failures.size(), 1u);
    // A write or a rename failure names its entry; the flush of the whole file
    // system belongs to none.
    std::vector<std::string> entries{c.field == &FaultyFileSystem::fsyncErrno ? "" : "-"};
    // Entries are reported with backslash separators and folders never fail on their own, so
    // folders are skipped and each '/' becomes '\\'.
    for (auto name : ListTree(source)) {
      if (name.back() == '/') continue;
      std::replace(name.begin(), name.end(), '/', '\\');
      entries.push_back(name);
    }
    EXPECT_NE(std::find(entries.begin(), entries.end(), recording.ui.failures[0].entry),
              entries.end())
        << recording.ui.failures[0].entry;
    ExpectOldVersionKept();
  }
}

TEST_F(SeamFailures, ReadErrorOnTheArchive) {
  // 0 fails the very first read of the archive; 1 lets one read through and fails the next.
  for (const int before : {0, 1}) {
    faulty.Reset();
    faulty.readErrno = EIO;
    faulty.readsBeforeFailure = before;
    recording.ui = RecordingUi{};
    EXPECT_EQ(Extract(), ERROR_CANNOT_READ) << before;
    ExpectOldVersionKept();
  }
}

TEST_F(SeamFailures, FreeSpaceIsCheckedAgainstTheDeclaredSizes) {
  // 64 KiB is below what the archive declares, which includes a 150000-byte file, so the check
  // fails before the UI hears of any work: begins stays 0.
  faulty.freeBytes = 64 * 1024;
  EXPECT_EQ(Extract(), ERROR_DISK_SPACE);
  EXPECT_EQ(recording.ui.begins, 0);
  ExpectOldVersionKept();
  EXPECT_EQ(ListTree(destination), (std::vector<std::string>{"ﾃﾞｰﾀ/", "ﾃﾞｰﾀ/ｶﾀｶﾅ.bin"}));
  // 64 MiB is enough; the same fixture then extracts fully, and the new file replaces the old one.
  faulty.freeBytes = 64 * 1024 * 1024;
  recording.ui = RecordingUi{};
  EXPECT_EQ(Extract(), 0);
  EXPECT_EQ(CompareTrees(source, destination), "");
}

}  // namespace
