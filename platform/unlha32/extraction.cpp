#include "unlha32/extraction.h"

#include <limits>

#include "unlha32/crc16.h"
#include "unlha32/entry_name.h"
#include "unlha32/lha_header.h"
#include "unlha32/temp_file.h"
#include "unlha32/unlha32.h"
#include "win32/codepage.h"
#include "win32/paths.h"

namespace unlha32 {
namespace {

// Room counted per entry on top of its size: the block it ends in, and the
// folder or inode it needs.
constexpr std::uint64_t kSlackPerEntry = 4096;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// An LHA archive ends with a 0 byte, and an archive that stops between two
// entries without it is taken as cut (a volume missing at its end). Archives made
// with LArc's and PMarc's methods are found ending at the file's end without it,
// and are read to that end.
bool MayEndWithoutMark(const std::string& method) {
  return method.size() == 5 && method[0] == '-' &&
         ((method[1] == 'l' && method[2] == 'z') || (method[1] == 'p' && method[2] == 'm'));
}

// A decoder's failure: a read error, or data that does not decode.
Problem DecodeProblem(const win32::Error& error) {
  return {error.errnum != 0 ? ERROR_CANNOT_READ : ERROR_FILE_CRC, error.reason};
}

std::string FolderOf(const std::string& hostPath) {
  return hostPath.substr(0, hostPath.find_last_of('/'));
}

}  // namespace

int Extraction::Run(const std::string& archiveWindowsPath,
                    const std::string& destinationWindowsPath) {
  failure_ = Failure{};
  failure_.archive = win32::Cp932ForDisplay(archiveWindowsPath);
  Extract(archiveWindowsPath, destinationWindowsPath);
  return failure_.result;
}

bool Extraction::Extract(const std::string& archiveWindowsPath,
                        const std::string& destinationWindowsPath) {
  auto archiveHost = win32::ToHostPath(archiveWindowsPath);
  if (!archiveHost) {
    return Fail({ERROR_NOT_FIND_ARC_FILE, "アーカイブのパスが使えません: " +
                                              archiveHost.error().reason});
  }
  Problem problem;
  auto destination = Destination::Map(destinationWindowsPath, problem);
  if (!destination) return Fail(problem);
  auto reader = ArchiveReader::Open(*archiveHost, problem);
  if (!reader) return Fail(problem);
  if (!Survey(*reader)) return false;
  if (!CheckSpace(*destination)) return false;
  if (!observer_.Begin(totalBytes_)) {
    observer_.End();
    return Cancelled(std::string());
  }
  destination->SetWaitingFiles(&batch_);
  bool done = destination->Create(problem) || Fail(problem);
  if (done) done = ExtractAll(*reader, *destination);
  // The files finished before a failure or a cancel are whole: they go in place
  // too, as they would have without batching.
  if (!batch_.Flush(problem) && done) done = Fail(problem);
  if (done && !destination->Finish(problem)) done = Fail(problem);
  observer_.End();
  return done;
}

bool Extraction::Survey(ArchiveReader& reader) {
  // Every header lies beyond the previous one's data, so the walk always ends.
  std::int64_t position = 0;
  for (;;) {
    if (position == reader.FileSize() && !plan_.empty() &&
        MayEndWithoutMark(plan_.back().data.method)) {
      return true;
    }
    auto header = reader.HeaderAt(position);
    if (!header) {
      return Fail({reader.FailureResult(), header.error().reason},
                  plan_.empty() ? std::string() : "(" + plan_.back().name + " の次)");
    }
    if (!header->has_value()) return true;
    const LhaHeader& entry = **header;
    if (!PlanEntry(entry)) return false;
    position = entry.dataPosition + static_cast<std::int64_t>(entry.packedSize);
  }
}

bool Extraction::PlanEntry(const LhaHeader& header) {
  const std::string raw = JoinRawName(header.directory, header.name);
  PlannedEntry planned;
  planned.name = DisplayName(raw);
  // An entry without a name is told by its place.
  if (planned.name.empty()) {
    planned.name = plan_.empty() ? "(最初のエントリ)" : "(" + plan_.back().name + " の次のエントリ)";
  }
  auto components = SplitEntryName(raw);
  if (!components) return Fail({ERROR_UNSAFE_NAME, components.error().reason}, planned.name);
  planned.components = std::move(*components);
  planned.name.clear();
  for (const auto& part : planned.components) {
    if (!planned.name.empty()) planned.name += '\\';
    planned.name += win32::Cp932ForDisplay(part);
  }
  // The Amiga's LHA stores an empty folder as a stored entry with a folder part
  // and no name.
  planned.folder = header.IsFolder() || (header.name.empty() && !header.directory.empty() &&
                                         header.originalSize == 0);
  // OS-9's LHa keeps its own attributes where Unix keeps the mode.
  if (header.unixMode && header.os != 'K') {
    const unsigned type = *header.unixMode & 0xF000u;
    if (type == 0xA000u) return Fail({ERROR_UNSAFE_NAME, "リンクは展開できません。"}, planned.name);
    if (type != 0 && type != 0x8000u && type != 0x4000u) {
      return Fail({ERROR_UNSAFE_NAME, "デバイスなど特殊なファイルは展開できません。"}, planned.name);
    }
    if (type == 0x4000u) planned.folder = true;
  }
  planned.data = {header.method, header.dataPosition, header.packedSize, header.originalSize,
                  header.crc, header.hasCrc};
  if (!planned.folder &&
      DecoderFor(header.method, header.packedSize, header.originalSize) == DecoderKind::kUnknown) {
    return Fail({ERROR_METHOD, "圧縮方式 " + MethodForDisplay(header.method) +
                                   " には対応していません。"},
                planned.name);
  }
  if (!planned.folder) planned.size = header.originalSize;
  planned.modified = {static_cast<time_t>(header.mtime), 0};
  planned.crc = header.crc;
  planned.checkCrc = header.hasCrc;
  totalBytes_ = SaturatingAdd(totalBytes_, planned.size);
  plan_.push_back(std::move(planned));
  return true;
}

bool Extraction::CheckSpace(const Destination& destination) {
  std::uint64_t needed = 0;
  for (const auto& entry : plan_) needed = SaturatingAdd(needed, SaturatingAdd(entry.size, kSlackPerEntry));
  std::uint64_t available = 0;
  Problem problem;
  if (!destination.FreeBytes(available, problem)) return Fail(problem);
  if (needed > available) {
    return Fail({ERROR_DISK_SPACE, "ディスクの空き容量が足りません (必要 " +
                                       std::to_string(needed / 1024) + " KB、空き " +
                                       std::to_string(available / 1024) + " KB)。"});
  }
  return true;
}

bool Extraction::ExtractAll(ArchiveReader& reader, Destination& destination) {
  Decoders decoders(reader);
  for (const auto& planned : plan_) {
    if (!planned.folder) decoders.Plan(planned.data);
  }
  for (const auto& planned : plan_) {
    if (!observer_.Progress(planned.name, bytesDone_)) return Cancelled(planned.name);
    Problem problem;
    std::string host;
    if (planned.folder) {
      if (!destination.Folder(planned.components, planned.components.size(), host, problem)) {
        return Fail(problem, planned.name);
      }
      destination.NoteFolderTime(host, planned.modified);
      continue;
    }
    if (!ExtractFile(decoders, destination, planned)) return false;
    ++files_;
  }
  return true;
}

bool Extraction::ExtractFile(Decoders& decoders, Destination& destination,
                             const PlannedEntry& planned) {
  Problem problem;
  std::string folder;
  std::string host;
  if (!destination.Folder(planned.components, planned.components.size() - 1, folder, problem) ||
      !destination.FilePath(planned.components, host, problem)) {
    return Fail(problem, planned.name);
  }
  auto file = TempFile::Create(FolderOf(host), host, problem);
  if (!file) return Fail(problem, planned.name);
  auto decoder = decoders.Open(planned.data);
  if (!decoder) return Fail(DecodeProblem(decoder.error()), planned.name);
  std::uint64_t written = 0;
  std::uint16_t crc = 0;
  const bool computeCrc = planned.checkCrc && !(*decoder)->ChecksCrc();
  for (;;) {
    auto block = (*decoder)->Next();
    if (!block) return Fail(DecodeProblem(block.error()), planned.name);
    const std::size_t size = block->size();
    if (size == 0) break;
    if (size > planned.size - written) {
      return Fail({ERROR_FILE_CRC, "データがヘッダのサイズより長く続きます。"}, planned.name);
    }
    if (computeCrc) crc = Crc16(crc, block->data(), size);
    if (!file->Write(block->data(), size, problem)) return Fail(problem, planned.name);
    written += size;
    bytesDone_ += size;
    if (!observer_.Progress(planned.name, bytesDone_)) return Cancelled(planned.name);
  }
  if (written != planned.size) {
    return Fail({ERROR_FILE_CRC, "データがヘッダのサイズより短く終わります。"}, planned.name);
  }
  if (computeCrc && crc != planned.crc) {
    return Fail({ERROR_FILE_CRC, "データが壊れています (CRC が一致しません)。"}, planned.name);
  }
  if (!file->Finish(planned.modified, problem) ||
      !batch_.Add(std::move(file), planned.size, planned.name, problem)) {
    return Fail(problem, planned.name);
  }
  return true;
}

bool Extraction::Fail(const Problem& problem, const std::string& entry) {
  failure_.result = problem.result;
  failure_.reason = problem.reason;
  failure_.entry = problem.entry.empty() ? entry : problem.entry;
  return false;
}

bool Extraction::Cancelled(const std::string& entry) {
  return Fail({ERROR_USER_CANCEL, "展開は取り消されました。"}, entry);
}

}  // namespace unlha32
