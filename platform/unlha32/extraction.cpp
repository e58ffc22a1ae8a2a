#include "unlha32/extraction.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "unlha32/crc16.h"
#include "unlha32/entry_name.h"
#include "unlha32/lha_header.h"
#include "unlha32/unlha32.h"
#include "win32/codepage.h"
#include "win32/filesystem.h"
#include "win32/paths.h"

namespace unlha32 {
namespace {

using PlannedEntry = Extraction::PlannedEntry;

// How often the observer hears of the work.
constexpr auto kFollowInterval = std::chrono::milliseconds(40);
// Room counted per entry on top of its size: the block it ends in, and the
// folder or inode it needs.
constexpr std::uint64_t kSlackPerEntry = 4096;
// What a file costs beyond its compressed bytes when the work is split: its
// creation, its folder, its close.
constexpr std::uint64_t kCostPerFile = 16 * 1024;
// Below this a second thread costs more than it gains.
constexpr std::uint64_t kTwoThreadsFrom = 4 * 1024 * 1024;
constexpr std::size_t kMostThreads = 2;

std::atomic<int> threadsForTesting{0};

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

Problem WriteProblem(const char* what, int errnum) {
  return {WriteFailureResult(errnum), std::string(what) + " (" + win32::ErrnoText(errnum) + ")。"};
}

// Strips closing separators; a 0x5C that ends a double-byte character stays.
std::string WithoutClosingSeparator(std::string path) {
  while (path.size() > 1 && win32::EndsWithSeparator(path)) path.pop_back();
  return path;
}

std::size_t Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The files of the plan in archive order, split into runs of about the same cost,
// one per thread.
std::vector<std::vector<std::size_t>> SplitIntoRuns(const std::vector<PlannedEntry>& plan) {
  std::vector<std::size_t> files;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].folder) continue;
    files.push_back(i);
    total = SaturatingAdd(total, SaturatingAdd(plan[i].data.packedSize, kCostPerFile));
  }
  std::size_t threads = 1;
  if (threadsForTesting.load() > 0) {
    threads = static_cast<std::size_t>(threadsForTesting.load());
  } else if (Cores() >= 2 && total >= kTwoThreadsFrom) {
    threads = kMostThreads;
  }
  threads = std::max<std::size_t>(1, std::min({threads, kMostThreads, files.size()}));
  std::vector<std::vector<std::size_t>> runs(threads);
  std::uint64_t done = 0;
  std::size_t run = 0;
  for (const std::size_t i : files) {
    // The next run starts once this one has its share.
    if (run + 1 < threads && done >= total / threads * (run + 1)) ++run;
    runs[run].push_back(i);
    done = SaturatingAdd(done, SaturatingAdd(plan[i].data.packedSize, kCostPerFile));
  }
  return runs;
}

// A descriptor closed when it goes, unless it was closed already.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) win32::Fs().Close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size, Problem& problem) {
  while (size > 0) {
    const ssize_t n = win32::Fs().Write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem = WriteProblem("ファイルに書き込めません", n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// What the decoding threads share with the thread that follows them.
struct Work {
  Work(const std::vector<PlannedEntry>& plan_, PackageTree& tree_, ArchiveReader& reader_)
      : plan(plan_), tree(tree_), reader(reader_) {}

  const std::vector<PlannedEntry>& plan;
  PackageTree& tree;
  ArchiveReader& reader;
  // Entries from this index on are not to be finished: the first failure so far,
  // or 0 after a cancel.
  std::atomic<std::size_t> stopAt{kNoNode};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> files{0};
  std::array<std::atomic<std::size_t>, kMostThreads> current{};
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;  // guarded by mutex

  void Stop(std::size_t at) {
    std::size_t now = stopAt.load();
    while (at < now && !stopAt.compare_exchange_weak(now, at)) {
    }
  }
  bool Stopped(std::size_t entry) const { return entry >= stopAt.load(std::memory_order_relaxed); }
  void Ended() {
    {
      std::lock_guard lock(mutex);
      --running;
    }
    ended.notify_all();
  }
};

struct Outcome {
  std::size_t entry = kNoNode;
  Problem problem;
};

enum class EntryResult { kDone, kFailed, kStopped };

// Decodes one file into its place in the tree (or, for a file a later entry
// replaces, only checks it).
EntryResult DecodeEntry(Work& work, PackageTree::Handles& handles, Decoders& decoders,
                        std::size_t index, Problem& problem) {
  const PlannedEntry& planned = work.plan[index];
  int fd = -1;
  if (planned.write) {
    const TreeNode& node = work.tree.node(planned.node);
    const int folder = handles.Get(node.parent, problem);
    if (folder < 0) return EntryResult::kFailed;
    fd = win32::Fs().OpenAt(folder, node.diskName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
      problem = WriteProblem("ファイルを作れません", errno);
      return EntryResult::kFailed;
    }
  }
  OwnedFd file(fd);
  auto decoder = decoders.Open(planned.data);
  if (!decoder) {
    problem = DecodeProblem(decoder.error());
    return EntryResult::kFailed;
  }
  std::uint64_t written = 0;
  std::uint16_t crc = 0;
  const bool computeCrc = planned.data.hasCrc && !(*decoder)->ChecksCrc();
  for (;;) {
    if (work.Stopped(index)) return EntryResult::kStopped;
    auto block = (*decoder)->Next();
    if (!block) {
      problem = DecodeProblem(block.error());
      return EntryResult::kFailed;
    }
    const std::size_t size = block->size();
    if (size == 0) break;
    if (size > planned.size - written) {
      problem = {ERROR_FILE_CRC, "データがヘッダのサイズより長く続きます。"};
      return EntryResult::kFailed;
    }
    if (computeCrc) crc = Crc16(crc, block->data(), size);
    if (file.get() >= 0 && !WriteAll(file.get(), block->data(), size, problem)) {
      return EntryResult::kFailed;
    }
    written += size;
    work.bytes.fetch_add(size, std::memory_order_relaxed);
  }
  if (written != planned.size) {
    problem = {ERROR_FILE_CRC, "データがヘッダのサイズより短く終わります。"};
    return EntryResult::kFailed;
  }
  if (computeCrc && crc != planned.data.crc) {
    problem = {ERROR_FILE_CRC, "データが壊れています (CRC が一致しません)。"};
    return EntryResult::kFailed;
  }
  if (file.get() >= 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, planned.modified};
    if (win32::Fs().Futimens(file.get(), times) != 0) {
      problem = WriteProblem("ファイルの日時を設定できません", errno);
      return EntryResult::kFailed;
    }
    if (win32::Fs().Close(file.Release()) != 0) {
      problem = WriteProblem("ファイルを閉じられません", errno);
      return EntryResult::kFailed;
    }
  }
  return EntryResult::kDone;
}

// One decoding thread: its run of entries, in archive order, with decoders and
// folder descriptors of its own.
void DecodeRun(Work& work, const std::vector<std::size_t>& run, std::size_t slot,
               Outcome& outcome) {
  {
    PackageTree::Handles handles(work.tree);
    Decoders decoders(work.reader);
    for (const std::size_t index : run) decoders.Plan(work.plan[index].data);
    for (const std::size_t index : run) {
      if (work.Stopped(index)) break;
      work.current[slot].store(index);
      Problem problem;
      const EntryResult result = DecodeEntry(work, handles, decoders, index, problem);
      if (result == EntryResult::kStopped) break;
      if (result == EntryResult::kFailed) {
        outcome = {index, problem};
        // The entries after it need not be done: this one is reported whatever
        // they give. Those before it, on the other thread, go on.
        work.Stop(index);
        break;
      }
      work.files.fetch_add(1);
    }
    work.current[slot].store(kNoNode);
  }
  work.Ended();
}

}  // namespace

void SetDecodingThreadsForTesting(int threads) { threadsForTesting.store(threads); }

int Extraction::Run(const std::string& archiveWindowsPath,
                    const std::string& destinationWindowsPath) {
  failure_ = Failure{};
  failure_.archive = win32::Cp932ForDisplay(archiveWindowsPath);
  Extract(archiveWindowsPath, destinationWindowsPath);
  // The extraction changed folders without going through paths; the layer's
  // cached listings of them are read again when next needed.
  win32::ForgetCachedListings();
  return failure_.result;
}

bool Extraction::Extract(const std::string& archiveWindowsPath,
                         const std::string& destinationWindowsPath) {
  auto archiveHost = win32::ToHostPath(archiveWindowsPath);
  if (!archiveHost) {
    return Fail({ERROR_NOT_FIND_ARC_FILE, "アーカイブのパスが使えません: " +
                                              archiveHost.error().reason});
  }
  auto destinationHost = win32::ToHostPath(WithoutClosingSeparator(destinationWindowsPath));
  if (!destinationHost) {
    return Fail({ERROR_MAKEDIRECTORY, "展開先のパスが使えません: " +
                                          destinationHost.error().reason});
  }
  std::string host = *destinationHost;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  Problem problem;
  auto reader = ArchiveReader::Open(*archiveHost, problem);
  if (!reader) return Fail(problem);
  PackageTree tree(host);
  if (!Survey(*reader, tree)) return false;
  if (!CheckSpace(tree)) return false;
  if (!observer_.Begin(fileCount_, totalBytes_)) {
    observer_.End();
    return Cancelled(std::string());
  }
  bool done = tree.Prepare(problem) || Fail(problem);
  if (done) done = DecodeAll(*reader, tree);
  if (done) done = PutInPlace(tree);
  if (!done) tree.Undo();
  observer_.End();
  return done;
}

bool Extraction::Survey(ArchiveReader& reader, PackageTree& tree) {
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
    if (!PlanEntry(entry, tree)) return false;
    position = entry.dataPosition + static_cast<std::int64_t>(entry.packedSize);
  }
}

bool Extraction::PlanEntry(const LhaHeader& header, PackageTree& tree) {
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
  Problem problem;
  if (planned.folder) {
    if (!tree.PlaceFolder(planned.components, planned.node, problem)) {
      return Fail(problem, planned.name);
    }
  } else {
    std::size_t replaced = kNoNode;
    if (!tree.PlaceFile(planned.components, planned.name, plan_.size(), planned.node, replaced,
                        problem)) {
      return Fail(problem, planned.name);
    }
    // The last entry of a name is the one that stays; an earlier one is still
    // decoded and checked, but not written.
    if (replaced != kNoNode) plan_[replaced].write = false;
    ++fileCount_;
  }
  totalBytes_ = SaturatingAdd(totalBytes_, planned.size);
  plan_.push_back(std::move(planned));
  return true;
}

bool Extraction::CheckSpace(const PackageTree& tree) {
  // Files replaced stay until everything is decoded, so they count as taken.
  std::uint64_t needed = 0;
  for (const auto& entry : plan_) {
    if (entry.write) needed = SaturatingAdd(needed, SaturatingAdd(entry.size, kSlackPerEntry));
  }
  std::uint64_t available = 0;
  Problem problem;
  if (!tree.FreeBytes(available, problem)) return Fail(problem);
  if (needed > available) {
    return Fail({ERROR_DISK_SPACE, "ディスクの空き容量が足りません (必要 " +
                                       std::to_string(needed / 1024) + " KB、空き " +
                                       std::to_string(available / 1024) + " KB)。"});
  }
  return true;
}

bool Extraction::DecodeAll(ArchiveReader& reader, PackageTree& tree) {
  Work work(plan_, tree, reader);
  for (auto& slot : work.current) slot.store(kNoNode);
  const auto runs = SplitIntoRuns(plan_);
  std::vector<Outcome> outcomes(runs.size());
  work.running = runs.size();
  std::vector<std::thread> threads;
  threads.reserve(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back(DecodeRun, std::ref(work), std::cref(runs[i]), i, std::ref(outcomes[i]));
  }
  // The entry shown is the earliest one being decoded. The observer hears of the
  // work at once, and once more when it has ended, however fast it went.
  std::string shown = plan_.empty() ? std::string() : plan_.front().name;
  bool cancelled = !observer_.Progress(shown, 0, 0);
  if (cancelled) work.Stop(0);
  std::unique_lock lock(work.mutex);
  for (;;) {
    const bool ended = work.running == 0;
    lock.unlock();
    std::size_t earliest = kNoNode;
    for (const auto& slot : work.current) earliest = std::min(earliest, slot.load());
    if (earliest != kNoNode) shown = plan_[earliest].name;
    if (ended && !plan_.empty()) shown = plan_.back().name;
    if (!cancelled && !observer_.Progress(shown, work.files.load(), work.bytes.load())) {
      cancelled = true;
      work.Stop(0);
    }
    lock.lock();
    if (ended) break;
    work.ended.wait_for(lock, kFollowInterval, [&] { return work.running == 0; });
  }
  lock.unlock();
  for (auto& thread : threads) thread.join();
  if (cancelled) return Cancelled(shown);
  // The first failure in archive order is the one the user hears of.
  const Outcome* first = nullptr;
  for (const auto& outcome : outcomes) {
    if (outcome.entry != kNoNode && (first == nullptr || outcome.entry < first->entry)) {
      first = &outcome;
    }
  }
  if (first != nullptr) return Fail(first->problem, plan_[first->entry].name);
  return true;
}

bool Extraction::PutInPlace(PackageTree& tree) {
  std::vector<std::pair<std::size_t, struct timespec>> folderTimes;
  for (const auto& entry : plan_) {
    if (entry.folder) folderTimes.emplace_back(entry.node, entry.modified);
  }
  // The flush and the renames run beside this thread, which keeps the window
  // answering; a cancel meanwhile gives everything back once they are done.
  std::mutex mutex;
  std::condition_variable ended;
  bool running = true;
  Problem problem;
  bool placed = false;
  std::thread worker([&] {
    placed = tree.Flush(problem) && tree.Place(folderTimes, problem);
    {
      std::lock_guard guard(mutex);
      running = false;
    }
    ended.notify_all();
  });
  const std::string last = plan_.empty() ? std::string() : plan_.back().name;
  bool cancelled = false;
  std::unique_lock lock(mutex);
  while (running) {
    if (ended.wait_for(lock, kFollowInterval, [&] { return !running; })) break;
    lock.unlock();
    if (!cancelled && !observer_.Progress(last, fileCount_, totalBytes_)) cancelled = true;
    lock.lock();
  }
  lock.unlock();
  worker.join();
  if (!placed) return Fail(problem, problem.entry);
  if (cancelled) return Cancelled(last);
  tree.Keep();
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
