// The archiver's decoders on any compressed bytes: the first byte picks the
// method (every one the archiver decodes), the next four the size the data is to
// decode to (at most 1 MB), the rest is the entry's compressed data. Beyond
// crashes it checks that no block is larger than a decoder's buffer. A decoder may
// run past the declared size (libarchive's does, on damaged data); the extraction
// refuses the entry at the first block beyond it, and so stops reading here. A
// decoder that never ends is a timeout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fuzz_check.h"
#include "support/fuzz_home.h"
#include "unlha32/archive_reader.h"
#include "unlha32/entry_decoder.h"

namespace {

const char* const kMethods[] = {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-",
                                "-lhx-", "-lz4-", "-lz5-", "-lzs-", "-pm0-", "-pm1-",
                                "-pm2-"};
constexpr std::size_t kPrefix = 5;
constexpr std::uint64_t kMaxOriginal = 1 << 20;
// More than any decoder's block (libarchive's output buffer, liblhasa's and ours
// are 128 KB at most).
constexpr std::size_t kLargestBlock = 1 << 20;

std::string& DataPath() {
  static std::string path;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DataPath() = fuzz_support::MakeFuzzHome() + "/decoder.bin";
  fuzz_support::SilenceReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kPrefix) return 0;
  unlha32::EntryData entry;
  entry.method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
  entry.originalSize = (std::uint64_t{data[1]} | (std::uint64_t{data[2]} << 8) |
                        (std::uint64_t{data[3]} << 16) | (std::uint64_t{data[4]} << 24)) %
                       (kMaxOriginal + 1);
  entry.packedSize = size - kPrefix;
  entry.dataPosition = 0;
  const std::string packed(reinterpret_cast<const char*>(data + kPrefix), size - kPrefix);
  if (!fuzz_support::WriteHostBytes(DataPath(), packed)) return 0;
  unlha32::Problem problem;
  auto reader = unlha32::ArchiveReader::Open(DataPath(), problem);
  FUZZ_CHECK(reader != nullptr);
  unlha32::Decoders decoders(*reader);
  decoders.Plan(entry);
  auto decoder = decoders.Open(entry);
  if (!decoder) return 0;
  std::uint64_t produced = 0;
  for (;;) {
    auto block = (*decoder)->Next();
    if (!block || block->empty()) break;
    FUZZ_CHECK(block->size() <= kLargestBlock);
    produced += block->size();
    if (produced > entry.originalSize) break;
  }
  return 0;
}
