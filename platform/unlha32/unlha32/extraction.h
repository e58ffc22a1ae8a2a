// The extraction itself, free of any window. It examines the whole archive first
// (names, link and device entries, methods, declared sizes, the end mark, free
// space) and maps every name into the package folder (package_tree.h). Then the
// entries are decoded, on two threads when the machine has the cores and the
// archive is big enough for it to pay: the files in archive order are split in two
// runs of about the same compressed size, and each thread decodes its run with
// decoders of its own (entries are compressed independently). Each entry's size
// and CRC-16 are checked whichever decoder served it. Only when every entry has
// been decoded and checked is anything put in place; a failure, a cancel or the
// end of the program leaves the package folder as it was.
//
// The thread that called Run only follows the work (the observer is called there
// and nowhere else), so that a window stays answering while the work goes on.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "unlha32/archive_reader.h"
#include "unlha32/entry_decoder.h"
#include "unlha32/observer.h"
#include "unlha32/package_tree.h"

namespace unlha32 {

class Extraction {
 public:
  explicit Extraction(ExtractionObserver& observer) : observer_(observer) {}

  // Extracts the archive (CP932 Windows path) below the destination (likewise).
  // Returns 0, or a result of unlha32.h with failure() saying why.
  int Run(const std::string& archiveWindowsPath, const std::string& destinationWindowsPath);

  const Failure& failure() const { return failure_; }
  std::uint64_t files() const { return fileCount_; }
  std::uint64_t bytes() const { return totalBytes_; }

  struct PlannedEntry {
    std::vector<std::string> components;  // CP932
    std::string name;                     // UTF-8, "\"-separated, for messages
    bool folder = false;
    bool write = true;  // false for a file replaced by a later one of the same name
    std::size_t node = kNoNode;
    std::uint64_t size = 0;
    struct timespec modified {};
    EntryData data;  // its compressed bytes, sizes and data CRC
  };

 private:
  bool Extract(const std::string& archiveWindowsPath, const std::string& destinationWindowsPath);
  bool Survey(ArchiveReader& reader, PackageTree& tree);
  bool PlanEntry(const LhaHeader& header, PackageTree& tree);
  bool CheckSpace(const PackageTree& tree);
  bool DecodeAll(ArchiveReader& reader, PackageTree& tree);
  bool PutInPlace(PackageTree& tree);
  bool Fail(const Problem& problem, const std::string& entry = std::string());
  bool Cancelled(const std::string& entry);

  ExtractionObserver& observer_;
  Failure failure_;
  std::vector<PlannedEntry> plan_;
  std::uint64_t totalBytes_ = 0;
  std::uint64_t fileCount_ = 0;
};

// How many threads decode (0: as the machine and the archive decide), for tests
// that compare one thread with two.
void SetDecodingThreadsForTesting(int threads);

}  // namespace unlha32
