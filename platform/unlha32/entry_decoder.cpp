#include "unlha32/entry_decoder.h"

#include <archive.h>
#include <archive_entry.h>
#include <lha_decoder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace unlha32 {
namespace {

constexpr std::size_t kBlock = 128 * 1024;
// The entries of one thread lie one after the other in the archive: small ones
// are read a window at a time.
constexpr std::size_t kDataWindow = 256 * 1024;
// What a decoder may still produce after its input ended: far more than the few
// bytes of codes it can hold back could give.
constexpr std::uint64_t kAfterInputLimit = 1 << 20;
constexpr std::uint64_t kLevel0Limit = std::numeric_limits<std::uint32_t>::max();

// A buffer for at most `bytes` bytes: small entries do not need a whole block.
std::size_t BufferFor(std::uint64_t bytes) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes, 1, kBlock));
}

win32::Error Undecodable(const std::string& detail) {
  return win32::Error{"データが壊れています (" + detail + ")。", 0};
}

// Stored data, copied from the archive as it stands.
class StoredDecoder : public EntryDecoder {
 public:
  StoredDecoder(ReadAhead& reader, const EntryData& entry)
      : reader_(reader),
        position_(entry.dataPosition),
        left_(entry.packedSize),
        buffer_(BufferFor(entry.packedSize)) {}

  win32::Expected<std::span<const unsigned char>> Next() override {
    if (left_ == 0) return std::span<const unsigned char>();
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
    auto got = reader_.ReadAt(position_, buffer_.data(), size);
    if (!got) return got.error();
    if (*got == 0) return Undecodable("アーカイブが途中で切れています");
    position_ += static_cast<std::int64_t>(*got);
    left_ -= *got;
    return std::span<const unsigned char>(buffer_.data(), *got);
  }

 private:
  ReadAhead& reader_;
  std::int64_t position_;
  std::uint64_t left_;
  std::vector<unsigned char> buffer_;
};

// liblhasa's decoder, fed the entry's compressed bytes through its callback.
class LhasaDecoder : public EntryDecoder {
 public:
  LhasaDecoder(ReadAhead& reader, const EntryData& entry)
      : reader_(reader),
        position_(entry.dataPosition),
        left_(entry.packedSize),
        buffer_(BufferFor(entry.originalSize)),
        input_(BufferFor(entry.packedSize)) {}
  ~LhasaDecoder() override {
    if (decoder_ != nullptr) lha_decoder_free(decoder_);
  }

  win32::Status Start(const EntryData& entry) {
    std::string name = entry.method;
    LHADecoderType* type = lha_decoder_for_name(name.data());
    if (type == nullptr) return Undecodable("liblhasa に " + name + " の復号器がありません");
    decoder_ = lha_decoder_new(type, &Feed, this, static_cast<std::size_t>(entry.originalSize));
    if (decoder_ == nullptr) return Undecodable("メモリ不足");
    return win32::Status();
  }

  win32::Expected<std::span<const unsigned char>> Next() override {
    const std::size_t got = lha_decoder_read(decoder_, buffer_.data(), buffer_.size());
    if (readErrno_ != 0) return ReadError(readErrno_);
    // liblhasa's decoders go on producing bytes once their input is used up, up
    // to the size the header declares, which may be gigabytes for a few damaged
    // bytes. What the last bits held is small; more than that is damage.
    if (inputEnded_) {
      afterInput_ += got;
      if (afterInput_ > kAfterInputLimit) return Undecodable("圧縮データが尽きた後も展開が続きます");
    }
    return std::span<const unsigned char>(buffer_.data(), got);
  }

 private:
  // liblhasa asks for a few bytes at a time; they are served from a buffer that
  // is filled a block at a time.
  static std::size_t Feed(void* buffer, std::size_t size, void* self) {
    auto* decoder = static_cast<LhasaDecoder*>(self);
    if (decoder->inputAt_ == decoder->inputEnd_) {
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(decoder->left_, decoder->input_.size()));
      if (want == 0) decoder->inputEnded_ = true;
      if (want == 0 || decoder->readErrno_ != 0) return 0;
      auto got = decoder->reader_.ReadAt(decoder->position_, decoder->input_.data(), want);
      if (!got) {
        decoder->readErrno_ = got.error().errnum != 0 ? got.error().errnum : EIO;
        return 0;
      }
      decoder->position_ += static_cast<std::int64_t>(*got);
      decoder->left_ -= *got;
      decoder->inputAt_ = 0;
      decoder->inputEnd_ = *got;
      if (*got == 0) {
        decoder->inputEnded_ = true;
        return 0;
      }
    }
    const std::size_t n = std::min(size, decoder->inputEnd_ - decoder->inputAt_);
    std::memcpy(buffer, decoder->input_.data() + decoder->inputAt_, n);
    decoder->inputAt_ += n;
    return n;
  }

  ReadAhead& reader_;
  std::int64_t position_;
  std::uint64_t left_;
  std::vector<unsigned char> buffer_;
  LHADecoder* decoder_ = nullptr;
  int readErrno_ = 0;
  std::vector<unsigned char> input_;
  std::size_t inputAt_ = 0;   // the next byte of input_ to hand out
  std::size_t inputEnd_ = 0;  // the end of what input_ holds
  bool inputEnded_ = false;   // the decoder asked for more than the entry has
  std::uint64_t afterInput_ = 0;
};

std::string Level0Header(const EntryData& entry) {
  // size, sum, method, packed, original, DOS time (1980-01-01), attribute, level 0,
  // a one-byte name and the data CRC, which libarchive checks.
  unsigned char h[25] = {};
  h[0] = sizeof h - 2;
  for (int i = 0; i < 5; ++i) h[2 + i] = static_cast<unsigned char>(entry.method[i]);
  for (int i = 0; i < 4; ++i) {
    h[7 + i] = static_cast<unsigned char>(entry.packedSize >> (8 * i));
    h[11 + i] = static_cast<unsigned char>(entry.originalSize >> (8 * i));
  }
  h[17] = 0x21;
  h[19] = 0x20;
  h[20] = 0;
  h[21] = 1;
  h[22] = 'x';
  h[23] = static_cast<unsigned char>(entry.crc);
  h[24] = static_cast<unsigned char>(entry.crc >> 8);
  unsigned sum = 0;
  for (std::size_t i = 2; i < sizeof h; ++i) sum += h[i];
  h[1] = static_cast<unsigned char>(sum);
  return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

}  // namespace

// One libarchive reader over a made-up archive: for every entry libarchive is to
// decode, a plain level 0 header and then the entry's bytes, read from the file
// when libarchive asks; an end mark last. Opened with the first such entry.
class LibarchiveStream {
 public:
  explicit LibarchiveStream(ReadAhead& reader) : reader_(reader), buffer_(kBlock) {}
  ~LibarchiveStream() {
    if (archive_ != nullptr) archive_read_free(archive_);
  }

  void Plan(const EntryData& entry) {
    segments_.push_back({Level0Header(entry), entry.dataPosition, entry.packedSize});
  }

  // Moves libarchive to the entry whose data starts at dataPosition.
  win32::Status Seek(std::int64_t dataPosition) {
    if (archive_ == nullptr) {
      archive_ = archive_read_new();
      if (archive_ == nullptr) return Undecodable("メモリ不足");
      archive_read_support_format_lha(archive_);
      if (archive_read_open2(archive_, this, nullptr, &Read, nullptr, nullptr) != ARCHIVE_OK) {
        return Failure();
      }
    }
    while (opened_ < segments_.size()) {
      archive_entry* entry = nullptr;
      if (archive_read_next_header(archive_, &entry) != ARCHIVE_OK) return Failure();
      if (segments_[opened_++].dataPosition == dataPosition) return win32::Status();
    }
    return Undecodable("エントリの順序が合いません");
  }

  win32::Expected<std::span<const unsigned char>> Next(std::uint64_t& produced) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    // libarchive hands out empty blocks while it takes in input that completes no
    // output yet (at the edge of a read); only ARCHIVE_EOF ends the entry.
    int r;
    do {
      r = archive_read_data_block(archive_, &block, &size, &offset);
    } while (r == ARCHIVE_OK && size == 0);
    if (r == ARCHIVE_EOF) return std::span<const unsigned char>();
    if (r != ARCHIVE_OK) return Failure().error();
    if (offset < 0 || static_cast<std::uint64_t>(offset) != produced) {
      return Undecodable("データの位置が合いません");
    }
    produced += size;
    return std::span<const unsigned char>(static_cast<const unsigned char*>(block), size);
  }

 private:
  struct Segment {
    std::string header;
    std::int64_t dataPosition;
    std::uint64_t packedSize;
  };

  win32::Status Failure() {
    if (readErrno_ != 0) return ReadError(readErrno_);
    const char* text = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
    return Undecodable(text != nullptr ? text : "libarchive");
  }

  static la_ssize_t Read(archive* a, void* self, const void** buffer) {
    auto* stream = static_cast<LibarchiveStream*>(self);
    while (stream->streaming_ < stream->segments_.size()) {
      const Segment& segment = stream->segments_[stream->streaming_];
      if (stream->offset_ < segment.header.size()) {
        *buffer = segment.header.data() + stream->offset_;
        const auto size = segment.header.size() - stream->offset_;
        stream->offset_ = segment.header.size();
        return static_cast<la_ssize_t>(size);
      }
      const std::uint64_t done = stream->offset_ - segment.header.size();
      if (done >= segment.packedSize) {
        ++stream->streaming_;
        stream->offset_ = 0;
        continue;
      }
      const auto size = static_cast<std::size_t>(
          std::min<std::uint64_t>(segment.packedSize - done, stream->buffer_.size()));
      auto got = stream->reader_.ReadAt(segment.dataPosition + static_cast<std::int64_t>(done),
                                        stream->buffer_.data(), size);
      if (!got) {
        stream->readErrno_ = got.error().errnum != 0 ? got.error().errnum : EIO;
        archive_set_error(a, stream->readErrno_, "read error");
        return -1;
      }
      if (*got == 0) return 0;  // the file was cut since it was examined
      stream->offset_ += *got;
      *buffer = stream->buffer_.data();
      return static_cast<la_ssize_t>(*got);
    }
    if (!stream->endGiven_) {
      stream->endGiven_ = true;
      static const unsigned char kEndMark = 0;
      *buffer = &kEndMark;
      return 1;
    }
    return 0;
  }

  ReadAhead& reader_;
  archive* archive_ = nullptr;
  std::vector<Segment> segments_;
  std::size_t opened_ = 0;     // headers libarchive has read
  std::size_t streaming_ = 0;  // the segment the stream is in
  std::uint64_t offset_ = 0;   // bytes of it handed out
  bool endGiven_ = false;
  int readErrno_ = 0;
  std::vector<unsigned char> buffer_;
};

namespace {

class LibarchiveDecoder : public EntryDecoder {
 public:
  explicit LibarchiveDecoder(LibarchiveStream& stream) : stream_(stream) {}
  win32::Expected<std::span<const unsigned char>> Next() override {
    return stream_.Next(produced_);
  }
  bool ChecksCrc() const override { return true; }

 private:
  LibarchiveStream& stream_;
  std::uint64_t produced_ = 0;
};

}  // namespace

DecoderKind DecoderFor(const std::string& method, std::uint64_t packedSize,
                       std::uint64_t originalSize) {
  if (method == "-lhd-") return DecoderKind::kFolder;
  if (method == "-lh0-" || method == "-lz4-" || method == "-pm0-") return DecoderKind::kStored;
  if (method == "-lh5-" || method == "-lh6-" || method == "-lh7-") {
    // A level 0 header holds 32-bit sizes only.
    return packedSize <= kLevel0Limit && originalSize <= kLevel0Limit ? DecoderKind::kLibarchive
                                                                       : DecoderKind::kLhasa;
  }
  if (method == "-lh1-" || method == "-lh4-" || method == "-lhx-" || method == "-lz5-" ||
      method == "-lzs-" || method == "-pm1-" || method == "-pm2-") {
    return DecoderKind::kLhasa;
  }
  return DecoderKind::kUnknown;
}

namespace {

// libarchive is handed a made-up header that always carries a CRC, which it
// checks; an entry without one goes to liblhasa, which checks none.
DecoderKind KindOf(const EntryData& entry) {
  const DecoderKind kind = DecoderFor(entry.method, entry.packedSize, entry.originalSize);
  return kind == DecoderKind::kLibarchive && !entry.hasCrc ? DecoderKind::kLhasa : kind;
}

}  // namespace

Decoders::Decoders(ArchiveReader& reader) : reader_(reader, kDataWindow) {}
Decoders::~Decoders() = default;

void Decoders::Plan(const EntryData& entry) {
  if (KindOf(entry) != DecoderKind::kLibarchive) return;
  if (!libarchive_) libarchive_ = std::make_unique<LibarchiveStream>(reader_);
  libarchive_->Plan(entry);
}

win32::Expected<EntryDecoder*> Decoders::Open(const EntryData& entry) {
  current_.reset();
  switch (KindOf(entry)) {
    case DecoderKind::kStored:
      current_ = std::make_unique<StoredDecoder>(reader_, entry);
      break;
    case DecoderKind::kLibarchive: {
      if (!libarchive_) return Undecodable("エントリが予定されていません");
      auto moved = libarchive_->Seek(entry.dataPosition);
      if (!moved) return moved.error();
      current_ = std::make_unique<LibarchiveDecoder>(*libarchive_);
      break;
    }
    case DecoderKind::kLhasa: {
      auto decoder = std::make_unique<LhasaDecoder>(reader_, entry);
      auto started = decoder->Start(entry);
      if (!started) return started.error();
      current_ = std::move(decoder);
      break;
    }
    case DecoderKind::kFolder:
    case DecoderKind::kUnknown:
      return Undecodable("圧縮方式 " + entry.method + " には復号器がありません");
  }
  return current_.get();
}

}  // namespace unlha32
