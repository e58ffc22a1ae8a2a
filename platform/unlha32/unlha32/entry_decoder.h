// The decoders that turn an entry's compressed bytes into its data. Every entry
// comes from the one header reader (archive_reader.h) and goes to one of them:
//   - stored data (-lh0-, -lz4-, -pm0-) is copied as it stands;
//   - -lh5-, -lh6-, -lh7- go to libarchive, which decodes them 2.4 to 2.9 times
//     faster than liblhasa. libarchive reads whole archives only, so it is given
//     one made of a plain level 0 header per entry in front of the entry's bytes
//     from the file; our reader keeps the names, sizes and checks;
//   - -lh1-, -lh4-, -lhx-, -lz5-, -lzs-, -pm1-, -pm2- go to liblhasa's decoders,
//     which take the compressed bytes through a callback.
// The caller checks every entry's size and data CRC, whichever decoder produced
// it; libarchive checks the CRC itself (a mismatch fails its last read), so the
// caller skips its own computation there.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "unlha32/archive_reader.h"
#include "win32/result.h"

struct archive;

namespace unlha32 {

enum class DecoderKind { kFolder, kStored, kLibarchive, kLhasa, kUnknown };

// Which decoder serves an entry of this method and these sizes.
DecoderKind DecoderFor(const std::string& method, std::uint64_t packedSize,
                       std::uint64_t originalSize);

// Where an entry's compressed bytes are and what they decode to.
struct EntryData {
  std::string method;
  std::int64_t dataPosition = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t originalSize = 0;
  std::uint16_t crc = 0;  // libarchive checks it too
  bool hasCrc = true;     // false for level 0 headers that end after the name
};

// One entry's decoded bytes, block by block.
class EntryDecoder {
 public:
  virtual ~EntryDecoder() = default;
  // The next block; empty at the end of the entry. A failure's errnum is the read
  // error behind it, or 0 for data that does not decode.
  virtual win32::Expected<std::span<const unsigned char>> Next() = 0;
  // True when the decoder checks the data CRC itself (libarchive, given it in
  // the header), so that the caller need not compute it a second time.
  virtual bool ChecksCrc() const { return false; }
};

class LibarchiveStream;

// The decoders of one archive for one thread, reading ahead through the archive.
// Entries are opened in archive order, each once.
class Decoders {
 public:
  explicit Decoders(ArchiveReader& reader);
  ~Decoders();
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;

  // Announces an entry to be decoded, in archive order, before the first Open.
  void Plan(const EntryData& entry);
  // The decoder for a planned entry. It stays valid until the next Open.
  win32::Expected<EntryDecoder*> Open(const EntryData& entry);

 private:
  ReadAhead reader_;
  std::unique_ptr<LibarchiveStream> libarchive_;
  std::unique_ptr<EntryDecoder> current_;
};

}  // namespace unlha32
