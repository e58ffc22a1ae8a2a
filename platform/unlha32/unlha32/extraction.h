// The extraction itself, free of any window: examines the whole archive first
// (names, link and device entries, methods, declared sizes, the end mark, free
// space), then hands each entry's compressed bytes to its decoder
// (entry_decoder.h) and writes what comes out through TempFile and FileBatch,
// checking each entry's size and CRC-16 itself, whichever decoder served it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "unlha32/archive_reader.h"
#include "unlha32/destination.h"
#include "unlha32/entry_decoder.h"
#include "unlha32/file_batch.h"
#include "unlha32/observer.h"

namespace unlha32 {

class Extraction {
 public:
  explicit Extraction(ExtractionObserver& observer) : observer_(observer) {}

  // Extracts the archive (CP932 Windows path) below the destination (likewise).
  // Returns 0, or a result of unlha32.h with failure() saying why.
  int Run(const std::string& archiveWindowsPath, const std::string& destinationWindowsPath);

  const Failure& failure() const { return failure_; }
  std::uint64_t files() const { return files_; }
  std::uint64_t bytes() const { return bytesDone_; }

 private:
  struct PlannedEntry {
    std::vector<std::string> components;  // CP932
    std::string name;                     // UTF-8, "\"-separated, for messages
    bool folder = false;
    std::uint64_t size = 0;
    struct timespec modified {};
    std::uint16_t crc = 0;
    bool checkCrc = false;  // the header carries a data CRC (all but LArc's do)
    EntryData data;
  };

  bool Extract(const std::string& archiveWindowsPath, const std::string& destinationWindowsPath);
  bool Survey(ArchiveReader& reader);
  bool PlanEntry(const LhaHeader& header);
  bool CheckSpace(const Destination& destination);
  bool ExtractAll(ArchiveReader& reader, Destination& destination);
  bool ExtractFile(Decoders& decoders, Destination& destination, const PlannedEntry& entry);
  bool Fail(const Problem& problem, const std::string& entry = std::string());
  bool Cancelled(const std::string& entry);

  ExtractionObserver& observer_;
  Failure failure_;
  std::vector<PlannedEntry> plan_;
  FileBatch batch_;
  std::uint64_t totalBytes_ = 0;
  std::uint64_t bytesDone_ = 0;
  std::uint64_t files_ = 0;
};

}  // namespace unlha32
