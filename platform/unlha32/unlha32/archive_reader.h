// The archive file, read through the file-system seam so that tests can make
// reading fail: its headers, one after the other (lha_header.h), and the bytes of
// any entry's data for the decoders (entry_decoder.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "unlha32/lha_header.h"
#include "win32/result.h"

namespace unlha32 {

// Why an archive could not be used: a result of unlha32.h and a reason (UTF-8).
struct Problem {
  Problem() = default;
  Problem(int result_, std::string reason_, std::string entry_ = std::string())
      : result(result_), reason(std::move(reason_)), entry(std::move(entry_)) {}

  int result = 0;
  std::string reason;
  std::string entry;  // the entry it concerns when that is not the one being extracted
};

class ReadAhead;

class ArchiveReader {
 public:
  // Opens the archive at hostPath.
  static std::unique_ptr<ArchiveReader> Open(const std::string& hostPath, Problem& problem);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The header at position, or nothing at the end mark. A failure's result
  // (unlha32.h) is FailureResult(): ERROR_CANNOT_READ, ERROR_EOF for an archive cut
  // inside a header or its data, ERROR_NOT_ARC_FILE for bytes that are no header,
  // ERROR_HEADER_BROKEN for a damaged one.
  win32::Expected<std::optional<LhaHeader>> HeaderAt(std::int64_t position);
  int FailureResult() const { return failureResult_; }

  // Reads up to size bytes at position; fewer only where the file ends. A read
  // error fails with its errno. Threads may read at once: nothing is shared but
  // the descriptor, read with pread.
  win32::Expected<std::size_t> ReadAt(std::int64_t position, void* buffer, std::size_t size);

  std::int64_t FileSize() const { return fileSize_; }

 private:
  ArchiveReader() = default;
  win32::Error Failed(int result, const std::string& reason);

  int fd_ = -1;
  std::int64_t fileSize_ = 0;
  int failureResult_ = 0;
  std::vector<unsigned char> header_;
  // Headers are read through a small window: it holds many headers of small
  // entries, and costs little where entries are large and headers far apart.
  std::unique_ptr<ReadAhead> headers_;
};

// Reads of one thread that go forward through the archive, served from a window
// of the file read ahead, so that a run of small headers or entries costs one read
// of the file rather than one each. A read larger than the window goes straight
// to the file.
class ReadAhead {
 public:
  ReadAhead(ArchiveReader& reader, std::size_t window) : reader_(reader), window_(window) {}
  // As ArchiveReader::ReadAt.
  win32::Expected<std::size_t> ReadAt(std::int64_t position, void* buffer, std::size_t size);

 private:
  ArchiveReader& reader_;
  std::vector<unsigned char> window_;
  std::int64_t start_ = 0;   // where in the file the window starts
  std::size_t filled_ = 0;  // how much of the window holds the file's bytes
};

// A read error as the user sees it.
win32::Error ReadError(int errnum);

}  // namespace unlha32
