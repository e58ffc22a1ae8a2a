/*
 * ArchiveReader owns the archive's file descriptor and reads at absolute positions with pread.
 * ReadAhead sits on top of it and serves small reads from a window. HeaderAt reads the header at a
 * position through the headers_ window and hands the bytes to ParseLhaHeader, reading again with a
 * larger size while the parser asks for more. Each header failure stores its result code in
 * failureResult_ together with the returned reason. Open must succeed before any read is made.
 */
#include "unlha32/archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "unlha32/unlha32.h"
#include "win32/filesystem.h"

namespace unlha32 {
namespace {

// Most headers are read with one call; longer ones are read again at their size.
constexpr std::size_t kFirstHeaderRead = 512;
constexpr std::size_t kHeaderWindow = 16 * 1024;

std::string SystemReason(const char* what, int errnum) {
  return std::string(what) + " (" + win32::ErrnoText(errnum) + ")";
}

}  // namespace

win32::Error ReadError(int errnum) {
  return win32::Error{SystemReason("アーカイブを読めません。", errnum), errnum};
}

std::unique_ptr<ArchiveReader> ArchiveReader::Open(const std::string& hostPath,
                                                   Problem& problem) {
  struct stat info {};
  // ENOENT and ENOTDIR are reported as a missing archive, and any other stat failure as one that
  // cannot be opened.
  if (win32::Fs().Stat(hostPath.c_str(), &info) != 0) {
    const int errnum = errno;
    problem = {errnum == ENOENT || errnum == ENOTDIR ? ERROR_NOT_FIND_ARC_FILE : ERROR_ARC_FILE_OPEN,
               SystemReason("アーカイブが見つかりません。", errnum)};
    return nullptr;
  }
  // Folders, devices and the like are refused before the file is opened.
  if (!S_ISREG(info.st_mode)) {
    problem = {ERROR_ARC_FILE_OPEN, "アーカイブはファイルではありません。"};
    return nullptr;
  }
  std::unique_ptr<ArchiveReader> reader(new ArchiveReader);
  reader->fileSize_ = info.st_size;
  // The header window refers back to the reader that owns it.
  reader->headers_ = std::make_unique<ReadAhead>(*reader, kHeaderWindow);
  // The open is retried while it is interrupted by a signal. Any other failure leaves its errno
  // for the message below.
  do {
    reader->fd_ = win32::Fs().Open(hostPath.c_str(), O_RDONLY | O_CLOEXEC, 0);
  } while (reader->fd_ < 0 && errno == EINTR);
  if (reader->fd_ < 0) {
    problem = {ERROR_ARC_FILE_OPEN, SystemReason("アーカイブを開けません。", errno)};
    return nullptr;
  }
  return reader;
}

ArchiveReader::~ArchiveReader() {
  if (fd_ >= 0) win32::Fs().Close(fd_);
}

win32::Expected<std::size_t> ArchiveReader::ReadAt(std::int64_t position, void* buffer,
                                                   std::size_t size) {
  if (position < 0) return ReadError(EINVAL);
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  // pread may return fewer bytes than asked, so the read loops. Fewer than size bytes come back
  // only at the end of the file.
  while (got < size) {
    const ssize_t n = win32::Fs().Pread(fd_, bytes + got, size - got,
                                        static_cast<off_t>(position) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadError(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Bytes already in the window are copied out of it. A remainder at least as large as the window is
// read straight into the caller's buffer, bypassing the window. Anything smaller refills the
// window at the missing position. With a 16 KB window, 512 bytes at 0 fill 0 to 16384, and a later
// read of 100 bytes at 600 makes no system call.
win32::Expected<std::size_t> ReadAhead::ReadAt(std::int64_t position, void* buffer,
                                               std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t at = position + static_cast<std::int64_t>(done);
    if (at >= start_ && at < start_ + static_cast<std::int64_t>(filled_)) {
      const auto offset = static_cast<std::size_t>(at - start_);
      const std::size_t n = std::min(size - done, filled_ - offset);
      std::memcpy(out + done, window_.data() + offset, n);
      done += n;
      continue;
    }
    if (size - done >= window_.size()) {
      auto got = reader_.ReadAt(at, out + done, size - done);
      if (!got) return got.error();
      // A direct read ends the call and leaves the window as it was.
      return done + *got;
    }
    auto got = reader_.ReadAt(at, window_.data(), window_.size());
    if (!got) return got.error();
    start_ = at;
    filled_ = *got;
    if (filled_ == 0) break;  // the end of the file
  }
  return done;
}

win32::Error ArchiveReader::Failed(int result, const std::string& reason) {
  failureResult_ = result;
  // The error carries errnum 0, and the result code is kept in failureResult_.
  return win32::Error{reason, 0};
}

win32::Expected<std::optional<LhaHeader>> ArchiveReader::HeaderAt(std::int64_t position) {
  // An empty file counts as no archive, before the position is checked.
  if (fileSize_ == 0) return Failed(ERROR_NOT_ARC_FILE, "アーカイブが空です。");
  if (position >= fileSize_) {
    return Failed(ERROR_EOF, "アーカイブの終わりの印がありません。"
                             "分割されたアーカイブの一部が欠けている可能性があります。");
  }
  std::size_t want = kFirstHeaderRead;
  for (;;) {
    // The check above makes position less than fileSize_, so left is at least 1.
    const auto left = static_cast<std::uint64_t>(fileSize_ - position);
    const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(want, left));
    header_.resize(asked);
    auto got = headers_->ReadAt(position, header_.data(), asked);
    if (!got) {
      failureResult_ = ERROR_CANNOT_READ;
      return got.error();
    }
    const HeaderParse parse = ParseLhaHeader(header_.data(), *got, position);
    switch (parse.kind) {
      case HeaderParse::Kind::kEndMark:
        return std::optional<LhaHeader>();
      case HeaderParse::Kind::kNotHeader:
        return Failed(position == 0 ? ERROR_NOT_ARC_FILE : ERROR_HEADER_BROKEN,
                      position == 0 ? "LHA アーカイブではありません。"
                                    : "アーカイブが壊れています (ヘッダがありません)。");
      case HeaderParse::Kind::kBroken:
        return Failed(ERROR_HEADER_BROKEN, "アーカイブが壊れています (" + parse.reason + ")。");
      case HeaderParse::Kind::kNeedMore:
        // The header is cut off when the read came back short or when it would run past the end of
        // the file. At position 0 with under 22 bytes left, this is reported as not an archive
        // instead.
        if (*got < asked || parse.needed > left) {
          return Failed(position == 0 && left < 22 ? ERROR_NOT_ARC_FILE : ERROR_EOF,
                        "アーカイブが途中で切れています (ヘッダの途中)。");
        }
        if (parse.needed > kMaxHeaderSize) {
          return Failed(ERROR_HEADER_BROKEN, "アーカイブが壊れています (ヘッダが長すぎます)。");
        }
        // The header is read again from its start, at the size the parser asked for.
        want = parse.needed;
        continue;
      case HeaderParse::Kind::kHeader:
        break;
    }
    const LhaHeader& header = parse.header;
    // The entry's data must fit between its start and the end of the file.
    if (header.packedSize > static_cast<std::uint64_t>(fileSize_ - header.dataPosition)) {
      return Failed(ERROR_EOF, "アーカイブが途中で切れています (データの途中)。");
    }
    return std::optional<LhaHeader>(header);
  }
}

}  // namespace unlha32
