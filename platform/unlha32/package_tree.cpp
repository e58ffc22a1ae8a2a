/*
 * Plans, prepares and commits the extraction of an archive into a host folder so that the folder
 * either gets every entry or is left as it was. Entries are first mapped onto a tree of nodes by
 * PlaceFolder and PlaceFile: node 0 is the host folder, and each child is pushed after its parent,
 * so a parent's index is always smaller. Prepare then makes the missing path and the new folders,
 * Flush syncs what was written, and Place moves temporary names to final ones and records each
 * rename in steps_. Keep afterwards deletes the replaced files, while Undo reverses steps_ and
 * removes what was made. Folders are opened through a Handles cache, relative to their parent and
 * without following links, and each is checked by device and inode against what was planned.
 */
#include "unlha32/package_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>

#include "unlha32/unlha32.h"
#include "win32/codepage.h"
#include "win32/filesystem.h"
#include "win32/paths.h"

namespace unlha32 {
namespace {

// Enough descriptors for any folder tree walked in archive order; beyond them the
// cache starts over (the process has about a thousand, shared with the program).
constexpr std::size_t kMostHandles = 96;
// Temporary names have the form prefix, process id, dash, counter, suffix, e.g.
// ".unlha-4242-3.tmp"; IsLeftover parses exactly this shape.
constexpr const char* kTempPrefix = ".unlha-";
constexpr const char* kTempSuffix = ".tmp";

// Builds every reason tied to an errno: the text, the errno's wording in parentheses, then a
// Japanese full stop.
std::string Because(const std::string& what, int errnum) {
  return what + " (" + win32::ErrnoText(errnum) + ")。";
}

// The process id keeps names from concurrent extractions apart; the atomic counter,
// pre-incremented so it starts at 1, keeps every call within one process apart.
std::string TempName() {
  static std::atomic<unsigned> counter{0};
  return kTempPrefix + std::to_string(getpid()) + "-" + std::to_string(++counter) + kTempSuffix;
}

// An empty part counts as not digits, so a name like ".unlha--3.tmp" is rejected.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A temporary name of an extraction whose process no longer runs.
bool IsLeftover(const std::string& name) {
  // The name must be strictly longer than prefix plus suffix, so that the middle is never empty.
  const std::string prefix = kTempPrefix;
  const std::string suffix = kTempSuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  // For ".unlha-4242-3.tmp" the middle is "4242-3", the dash is at 4, the pid part is "4242" and
  // the counter part is "3".
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find('-');
  // Capping the pid part at 9 digits keeps std::stol below 10^9, which fits any long, so it never
  // throws.
  if (dash == std::string::npos || !AllDigits(middle.substr(0, dash)) ||
      !AllDigits(middle.substr(dash + 1)) || dash > 9) {
    return false;
  }
  const auto pid = static_cast<pid_t>(std::stol(middle.substr(0, dash)));
  // Signal 0 delivers nothing and only probes: ESRCH means no such process, whereas EPERM (alive
  // but another user's) keeps the file, as does our own pid.
  return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes name in the folder dirfd holds, a folder with everything in it, never
// following a link.
void RemoveAll(int dirfd, const std::string& name) {
  // A folder makes unlink fail with EISDIR on Linux (EPERM elsewhere), and only then is the
  // recursive path taken; any other failure, such as ENOENT, ends silently.
  if (win32::Fs().UnlinkAt(dirfd, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) {
    return;
  }
  // O_NOFOLLOW and O_DIRECTORY refuse to enter a link or a non-folder, so recursion only descends
  // into real folders. The folder itself is removed last, once its contents are gone.
  const int fd = win32::Fs().OpenAt(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
  if (fd >= 0) {
    std::vector<std::string> names;
    if (win32::Fs().ListFolderAt(fd, &names) == 0) {
      for (const auto& inner : names) RemoveAll(fd, inner);
    }
    win32::Fs().Close(fd);
  }
  win32::Fs().UnlinkAt(dirfd, name.c_str(), AT_REMOVEDIR);
}

// Identity by device and inode: a folder renamed away and replaced by another object with the same
// name fails this test.
bool SameFolder(const struct stat& info, const TreeNode& node) {
  return S_ISDIR(info.st_mode) && info.st_dev == node.device && info.st_ino == node.inode;
}

}  // namespace

// A full disk, a quota, or a too-large file maps to ERROR_DISK_SPACE; any other write errno maps
// to ERROR_CANNOT_WRITE.
int WriteFailureResult(int errnum) {
  return errnum == ENOSPC || errnum == EDQUOT || errnum == EFBIG ? ERROR_DISK_SPACE
                                                                  : ERROR_CANNOT_WRITE;
}

// The root counts as existing even before OpenRoot; its device and inode are filled in only once
// it is opened.
PackageTree::PackageTree(std::string hostPath) : host_(std::move(hostPath)) {
  TreeNode root;
  root.folder = true;
  root.existing = true;
  nodes_.push_back(std::move(root));
}

// rootFd_ belongs to the tree: Handles::Get returns it without storing it, so no cache ever closes
// it.
PackageTree::~PackageTree() {
  planning_.reset();
  if (rootFd_ >= 0) win32::Fs().Close(rootFd_);
}

// Only staged folders differ here: existing folders keep their name as diskName and folders inside
// new ones are made under their final name. Until Place renames the staged ones, paths must go
// through the temporary name.
const std::string& PackageTree::WalkName(std::size_t node) const {
  return placedFolders_ ? nodes_[node].name : nodes_[node].diskName;
}

// Opens the chain from the root recursively, one level per missing ancestor, and caches each
// descriptor. A link (ELOOP), a non-folder (ENOTDIR), something gone (ENOENT) or a different inode
// is reported as a replacement; other errors carry their errno.
int PackageTree::Handles::Get(std::size_t folder, Problem& problem) {
  if (folder == 0) return tree_.rootFd_;
  if (const auto found = open_.find(folder); found != open_.end()) return found->second;
  // Clearing first closes nothing a caller up this chain holds: each level asks
  // for its parent before it has a descriptor of its own.
  if (open_.size() >= kMostHandles) Clear();
  const TreeNode& node = tree_.nodes_[folder];
  const int parent = Get(node.parent, problem);
  if (parent < 0) return -1;
  const std::string& name = tree_.WalkName(folder);
  const int fd = win32::Fs().OpenAt(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
  struct stat info {};
  // An empty path with AT_EMPTY_PATH stats the opened descriptor itself, so what is checked is
  // exactly what was opened.
  if (fd < 0 || win32::Fs().StatAt(fd, "", &info, AT_EMPTY_PATH) != 0 || !SameFolder(info, node)) {
    const int errnum = errno;
    if (fd >= 0) win32::Fs().Close(fd);
    problem = {ERROR_UNSAFE_NAME,
               fd < 0 && errnum != ELOOP && errnum != ENOTDIR && errnum != ENOENT
                   ? Because("フォルダ " + node.shown + " を開けません", errnum)
                   : "フォルダ " + node.shown + " が展開中に別のものに置き換えられました。"};
    return -1;
  }
  open_.emplace(folder, fd);
  return fd;
}

void PackageTree::Handles::Clear() {
  for (const auto& [folder, fd] : open_) win32::Fs().Close(fd);
  open_.clear();
}

// A missing destination is not an error: true is returned with rootFd_ still -1, which callers
// read as a tree made entirely by this extraction.
bool PackageTree::OpenRoot(Problem& problem) {
  const int fd = win32::Fs().Open(host_.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    problem = {ERROR_MAKEDIRECTORY, Because("展開先を開けません", errno)};
    return false;
  }
  struct stat info {};
  if (win32::Fs().StatAt(fd, "", &info, AT_EMPTY_PATH) != 0) {
    problem = {ERROR_MAKEDIRECTORY, Because("展開先を調べられません", errno)};
    win32::Fs().Close(fd);
    return false;
  }
  rootFd_ = fd;
  nodes_[0].device = info.st_dev;
  nodes_[0].inode = info.st_ino;
  return true;
}

// Each folder is read at most once. Names of dead extractions' temporaries are set aside for
// RemoveLeftovers instead of being matched against entries.
bool PackageTree::List(std::size_t folder, Problem& problem) {
  TreeNode& node = nodes_[folder];
  if (node.listed) return true;
  if (folder == 0 && rootFd_ < 0 && !OpenRoot(problem)) return false;
  if (folder == 0 && rootFd_ < 0) {
    nodes_[0].listed = true;  // made by this extraction: empty
    return true;
  }
  const int fd = Planning().Get(folder, problem);
  if (fd < 0) return false;
  std::vector<std::string> names;
  if (win32::Fs().ListFolderAt(fd, &names) != 0) {
    problem = {ERROR_MAKEDIRECTORY, Because("フォルダ " + nodes_[folder].shown + " を読めません", errno)};
    return false;
  }
  // The reference is taken again after the calls above and used for the rest of the function.
  TreeNode& listed = nodes_[folder];
  for (const auto& name : names) {
    if (IsLeftover(name)) {
      listed.leftovers.push_back(name);
    } else {
      listed.names.Add(name);
    }
  }
  listed.listed = true;
  return true;
}

// Finds or adds the child node for one component. A match with a node already planned is reused
// only if it is the same kind. A match found on disk is examined without following links. A name
// with no match becomes a new node, which is empty and therefore already listed.
bool PackageTree::Child(std::size_t parent, const std::string& component, bool wantFolder,
                        const std::string& shown, std::size_t& child, Problem& problem) {
  auto hostName = win32::HostName(component);
  if (!hostName) {
    problem = {ERROR_UNSAFE_NAME, "名前が使えません: " + hostName.error().reason};
    return false;
  }
  if (nodes_[parent].existing && !List(parent, problem)) return false;
  const auto match = nodes_[parent].names.Match(*hostName);
  if (match) {
    // Two archive entries resolving to one name as a file and as a folder are reported as a name
    // clash, not as a disk conflict.
    if (const auto known = nodes_[parent].children.find(*match);
        known != nodes_[parent].children.end()) {
      child = known->second;
      const TreeNode& other = nodes_[child];
      if (other.folder == wantFolder) return true;
      if (other.existing) {
        problem = {wantFolder ? ERROR_MAKEDIRECTORY : ERROR_CANNOT_WRITE,
                   wantFolder ? "フォルダの場所にファイルがあります。" : "ファイルの場所にフォルダがあります。"};
      } else {
        const std::string& file = wantFolder ? other.shown : shown;
        const std::string& folder = wantFolder ? shown : other.shown;
        problem = {ERROR_UNSAFE_NAME, "ファイル " + file + " とフォルダ " + folder +
                                          " の名前が同じです。"};
      }
      return false;
    }
    // An entry that was there before: what it is decides.
    const int fd = Planning().Get(parent, problem);
    if (fd < 0) return false;
    struct stat info {};
    if (win32::Fs().StatAt(fd, match->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      problem = {ERROR_MAKEDIRECTORY, Because("フォルダを調べられません", errno)};
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      problem = {ERROR_UNSAFE_NAME, wantFolder ? "フォルダの場所にリンクがあります。"
                                               : "ファイルの場所にリンクがあります。"};
      return false;
    }
    // A folder must be a folder, and a file may only replace a regular file. Devices, sockets and
    // pipes are refused as unsafe.
    if (S_ISDIR(info.st_mode) != wantFolder || (!wantFolder && !S_ISREG(info.st_mode))) {
      problem = wantFolder ? Problem{ERROR_MAKEDIRECTORY, "フォルダの場所にファイルがあります。"}
                : S_ISDIR(info.st_mode)
                    ? Problem{ERROR_CANNOT_WRITE, "ファイルの場所にフォルダがあります。"}
                    : Problem{ERROR_UNSAFE_NAME, "ファイルの場所に特殊なファイルがあります。"};
      return false;
    }
    TreeNode node;
    node.parent = parent;
    // The node takes the name Match returned, the one listed on disk. A file gets a temporary disk
    // name because it is written beside the old one and exchanged in Place.
    node.name = *match;
    node.diskName = wantFolder ? *match : TempName();
    node.shown = shown;
    node.folder = wantFolder;
    node.existing = true;
    node.device = info.st_dev;
    node.inode = info.st_ino;
    child = nodes_.size();
    nodes_[parent].children.emplace(*match, child);
    nodes_.push_back(std::move(node));
    return true;
  }
  TreeNode node;
  node.parent = parent;
  node.name = *hostName;
  node.shown = shown;
  node.folder = wantFolder;
  node.listed = true;
  // Below a new folder everything has its final name already: the folder is
  // renamed into place as a whole.
  node.staged = wantFolder && nodes_[parent].existing;
  // Example: "a\b.txt" where "a" is new, below an existing root: "a" is staged under a temporary
  // name, while "b.txt" is written directly as "b.txt" inside it.
  node.diskName = nodes_[parent].existing ? TempName() : *hostName;
  child = nodes_.size();
  // Adding to names lets later entries of the same parent match this node instead of creating a
  // duplicate.
  nodes_[parent].names.Add(*hostName);
  nodes_[parent].children.emplace(*hostName, child);
  nodes_.push_back(std::move(node));
  return true;
}

// The cache lives across Child and List calls during planning so descriptors are reused; Prepare
// drops it.
PackageTree::Handles& PackageTree::Planning() {
  if (!planning_) planning_ = std::make_unique<Handles>(*this);
  return *planning_;
}

// An empty component list leaves node at 0, the root. The shown path is joined with backslashes
// from CP932 text for messages.
bool PackageTree::PlaceFolder(const std::vector<std::string>& components, std::size_t& node,
                              Problem& problem) {
  node = 0;
  std::string path;
  for (const auto& component : components) {
    if (!path.empty()) path += '\\';
    path += win32::Cp932ForDisplay(component);
    if (!Child(node, component, true, path, node, problem)) return false;
  }
  return true;
}

// components must not be empty: the last one is the file and the rest are its folders. A later
// entry for the same node takes it over, and replaced reports the entry that held it before.
bool PackageTree::PlaceFile(const std::vector<std::string>& components, const std::string& shown,
                            std::size_t entry, std::size_t& node, std::size_t& replaced,
                            Problem& problem) {
  std::size_t folder = 0;
  if (!PlaceFolder({components.begin(), components.end() - 1}, folder, problem) ||
      !Child(folder, components.back(), false, shown, node, problem)) {
    return false;
  }
  replaced = nodes_[node].entry;
  nodes_[node].entry = entry;
  return true;
}

// A missing destination is probed at its nearest existing ancestor: "/a/b/c" falls back to "/a/b",
// "/a" and finally "/". The result is f_bavail blocks of f_frsize bytes.
bool PackageTree::FreeBytes(std::uint64_t& bytes, Problem& problem) const {
  std::string probe = host_;
  struct statvfs info {};
  while (win32::Fs().StatVfs(probe.c_str(), &info) != 0) {
    const std::size_t slash = probe.find_last_of('/');
    if ((errno != ENOENT && errno != ENOTDIR) || slash == std::string::npos || probe == "/") {
      problem = {ERROR_MAKEDIRECTORY, Because("展開先の空き容量を調べられません", errno)};
      return false;
    }
    probe = slash == 0 ? "/" : probe.substr(0, slash);
  }
  bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  return true;
}

// Each prefix of host_ is checked, skipping the leading slash: "/p/q" checks "/p" and then "/p/q".
// EEXIST is tolerated for a folder made concurrently. Each folder made, the host folder included,
// goes into madeAbove_ so Undo can remove it.
bool PackageTree::MakeRoot(Problem& problem) {
  // The folders above the package folder may be links (the drive links of the
  // prefix are), so they are followed.
  std::size_t next = 1;
  while (true) {
    const std::size_t slash = host_.find('/', next);
    const std::string part = host_.substr(0, slash);
    struct stat info {};
    if (win32::Fs().Stat(part.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        problem = {ERROR_MAKEDIRECTORY, Because("展開先を調べられません", errno)};
        return false;
      }
      if (win32::Fs().Mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
        problem = {errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_SPACE : ERROR_MAKEDIRECTORY,
                   Because("フォルダを作れません", errno)};
        return false;
      }
      madeAbove_.push_back(part);
    } else if (!S_ISDIR(info.st_mode)) {
      problem = {ERROR_MAKEDIRECTORY, "展開先のパスにファイルがあります: " + part};
      return false;
    }
    if (slash == std::string::npos) return OpenRoot(problem);
    next = slash + 1;
  }
}

// The folder goes into made_ right after mkdir, before the stat can fail, so Undo still removes
// it. Its inode is recorded for the checks in Handles::Get.
bool PackageTree::MakeFolder(std::size_t index, Handles& handles, Problem& problem) {
  const int parent = handles.Get(nodes_[index].parent, problem);
  if (parent < 0) return false;
  TreeNode& node = nodes_[index];
  if (win32::Fs().MkdirAt(parent, node.diskName.c_str(), 0777) != 0) {
    problem = {errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_SPACE : ERROR_MAKEDIRECTORY,
               Because("フォルダ " + node.shown + " を作れません", errno)};
    return false;
  }
  made_.push_back(index);
  struct stat info {};
  if (win32::Fs().StatAt(parent, node.diskName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    problem = {ERROR_MAKEDIRECTORY, Because("フォルダ " + node.shown + " を調べられません", errno)};
    return false;
  }
  node.device = info.st_dev;
  node.inode = info.st_ino;
  return true;
}

// Failures are ignored: a leftover that cannot be opened or removed stays until a later run.
void PackageTree::RemoveLeftovers(Handles& handles) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].leftovers.empty()) continue;
    Problem ignored;
    const int fd = handles.Get(i, ignored);
    if (fd < 0) continue;
    for (const auto& name : nodes_[i].leftovers) RemoveAll(fd, name);
  }
}

// prepared_ is set before anything can fail, so Undo also cleans up after a partly done Prepare.
// Folders are made in index order, which puts each parent before its children.
bool PackageTree::Prepare(Problem& problem) {
  prepared_ = true;
  planning_.reset();
  if (rootFd_ < 0 && !MakeRoot(problem)) return false;
  if (rootFd_ < 0) {
    problem = {ERROR_MAKEDIRECTORY, "展開先を作れません。"};
    return false;
  }
  Handles handles(*this);
  RemoveLeftovers(handles);
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    if (nodes_[i].folder && !nodes_[i].existing && !MakeFolder(i, handles, problem)) return false;
  }
  return true;
}

// Folder nodes alone decide which file systems get a syncfs, since each file lies in a folder
// node.
bool PackageTree::Flush(Problem& problem) {
  // One flush per file system the written folders lie on (a folder below the
  // package folder can be a mount point of its own).
  Handles handles(*this);
  std::set<dev_t> devices;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (!nodes_[i].folder || !devices.insert(nodes_[i].device).second) continue;
    const int fd = handles.Get(i, problem);
    if (fd < 0) return false;
    if (win32::Fs().SyncFs(fd) != 0) {
      problem = {WriteFailureResult(errno), Because("ファイルをディスクに書き出せません", errno)};
      return false;
    }
  }
  return true;
}

// A new file is renamed with NOREPLACE so nothing created meanwhile is overwritten. On EEXIST, or
// for an existing file, the two are exchanged. If the file system lacks exchange (EINVAL), a plain
// rename replaces the old file, and that step cannot be undone.
bool PackageTree::PutFileInPlace(std::size_t index, Handles& handles, Problem& problem) {
  const TreeNode& node = nodes_[index];
  const int fd = handles.Get(node.parent, problem);
  if (fd < 0) return false;
  const char* from = node.diskName.c_str();
  const char* to = node.name.c_str();
  if (!node.existing && win32::Fs().RenameAt(fd, from, fd, to, RENAME_NOREPLACE) == 0) {
    steps_.push_back({Step::Kind::kPlaced, index});
    return true;
  }
  // The file that is there is exchanged with its replacement and kept under the
  // temporary name until the end, so that a failure can give it back. A file
  // system that cannot exchange replaces it.
  if (node.existing || errno == EEXIST) {
    if (win32::Fs().RenameAt(fd, from, fd, to, RENAME_EXCHANGE) == 0) {
      steps_.push_back({Step::Kind::kExchanged, index});
      return true;
    }
    if (errno == EINVAL && win32::Fs().RenameAt(fd, from, fd, to, 0) == 0) {
      steps_.push_back({Step::Kind::kReplaced, index});
      return true;
    }
  }
  problem = {WriteFailureResult(errno), Because("ファイルを置けません", errno), node.shown};
  return false;
}

bool PackageTree::Place(const std::vector<std::pair<std::size_t, struct timespec>>& folderTimes,
                        Problem& problem) {
  Handles handles(*this);
  std::set<std::size_t> changed;  // existing folders whose entries changed
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    const TreeNode& node = nodes_[i];
    // Only files in folders that existed before need moving; files in new folders already carry
    // their final names and arrive with their staged folder.
    if (node.folder || node.entry == kNoNode || !nodes_[node.parent].existing) continue;
    if (!PutFileInPlace(i, handles, problem)) return false;
    changed.insert(node.parent);
  }
  for (const std::size_t i : made_) {
    const TreeNode& node = nodes_[i];
    if (!node.staged) continue;
    const int fd = handles.Get(node.parent, problem);
    if (fd < 0) return false;
    if (win32::Fs().RenameAt(fd, node.diskName.c_str(), fd, node.name.c_str(), RENAME_NOREPLACE) != 0) {
      problem = {ERROR_MAKEDIRECTORY, Because("フォルダ " + node.shown + " を置けません", errno)};
      return false;
    }
    steps_.push_back({Step::Kind::kPlaced, i});
    changed.insert(node.parent);
  }
  // From here on, WalkName opens staged folders by their final names. Descriptors cached earlier
  // still point at the same folders after the rename.
  placedFolders_ = true;
  // Writing into a folder changes its time, so folder times come last.
  for (const auto& [index, modified] : folderTimes) {
    const int fd = handles.Get(nodes_[index].parent, problem);
    if (fd < 0) return false;
    // The access time is left untouched (UTIME_OMIT); only the modification time is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    if (win32::Fs().UtimensAt(fd, nodes_[index].name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      problem = {ERROR_CANNOT_WRITE, Because("フォルダの日時を設定できません", errno),
                 nodes_[index].shown};
      return false;
    }
  }
  // The renames are made durable by a flush of each folder they changed; what was
  // written before them was flushed by Flush.
  for (const std::size_t folder : changed) {
    const int fd = handles.Get(folder, problem);
    if (fd < 0) return false;
    if (win32::Fs().Fsync(fd) != 0) {
      problem = {WriteFailureResult(errno), Because("ファイルをディスクに書き出せません", errno)};
      return false;
    }
  }
  // A folder swapped for a link while the files were renamed fails the
  // extraction too: every folder must still be the one planned, at its place.
  Handles check(*this);
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    if (nodes_[i].folder && check.Get(i, problem) < 0) return false;
  }
  return true;
}

// Commits the extraction. Only exchanged steps leave an old file under a temporary name; placed
// and replaced steps leave nothing to delete.
void PackageTree::Keep() {
  // The files replaced are not needed any more.
  Handles handles(*this);
  for (const Step& step : steps_) {
    if (step.kind != Step::Kind::kExchanged) continue;
    Problem ignored;
    const int fd = handles.Get(nodes_[step.node].parent, ignored);
    if (fd >= 0) win32::Fs().UnlinkAt(fd, nodes_[step.node].diskName.c_str(), 0);
  }
  steps_.clear();
  made_.clear();
  madeAbove_.clear();
  prepared_ = false;
}

// Does nothing unless Prepare ran. Folders above are removed deepest first, and the first rmdir
// that fails (e.g. a non-empty folder) stops the loop, since its parents cannot be empty either.
void PackageTree::Undo() {
  if (!prepared_) return;
  prepared_ = false;
  if (rootFd_ >= 0) UndoBelow();
  for (auto above = madeAbove_.rbegin(); above != madeAbove_.rend(); ++above) {
    if (win32::Fs().Rmdir(above->c_str()) != 0) break;
  }
  madeAbove_.clear();
}

// An exchange is undone by exchanging again. A placed file or folder is renamed back to its
// temporary name with NOREPLACE. A replaced file cannot come back.
void PackageTree::UndoBelow() {
  Handles handles(*this);
  Problem ignored;
  // Back in reverse order; a folder's temporary name is where it goes back to.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    const TreeNode& node = nodes_[step->node];
    const int fd = handles.Get(node.parent, ignored);
    if (fd < 0) continue;
    const unsigned flags = step->kind == Step::Kind::kExchanged ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (step->kind != Step::Kind::kReplaced) {
      win32::Fs().RenameAt(fd, node.name.c_str(), fd, node.diskName.c_str(), flags);
    }
  }
  steps_.clear();
  placedFolders_ = false;
  // With placedFolders_ reset, the cache must be emptied so staged folders are reopened under
  // their temporary names.
  handles.Clear();
  // The temporaries in the folders that were there, then the folders made (each
  // with all that was written into it).
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    const TreeNode& node = nodes_[i];
    // What is unlinked under the temporary name is either a new file or, after an exchange was
    // undone, the replacement.
    if (node.folder || !nodes_[node.parent].existing || node.entry == kNoNode) continue;
    const int fd = handles.Get(node.parent, ignored);
    if (fd >= 0) win32::Fs().UnlinkAt(fd, node.diskName.c_str(), 0);
  }
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
    const TreeNode& node = nodes_[*made];
    if (!node.staged) continue;
    const int fd = handles.Get(node.parent, ignored);
    if (fd >= 0) RemoveAll(fd, node.diskName);
  }
  made_.clear();
}

}  // namespace unlha32
