#include "drives.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "host_files.h"
#include "host_path.h"
#include "win32/filesystem.h"
#include "win32/prefix.h"

namespace win32 {
namespace {

bool IsDriveName(const std::string& name) {
  return name.size() == 2 && name[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(name[0])) != 0;
}

char Upper(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }
char Lower(char letter) { return static_cast<char>(std::tolower(static_cast<unsigned char>(letter))); }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// One entry of dosdevices and where it led when it was followed.
struct Link {
  std::string name;  // "c:" or "C:", as spelt in the folder
  // The canonical root and its identity; empty when the entry could not be
  // followed to a folder, with the errno of that.
  std::string root;
  int errnum = 0;
  dev_t device = 0;
  ino_t inode = 0;

  char Letter() const { return Upper(name[0]); }

  Expected<DriveMapping> Mapping() const {
    if (root.empty()) return SystemError(std::string("drive ") + Letter() + ": is not ready", errnum);
    return DriveMapping{Letter(), root};
  }

  // True while the entry still leads to the folder it led to when followed, and
  // the root path still names that folder: a link replaced, or a folder moved
  // away, replaced or mounted over on the way, changes one or the other. A
  // drive that was not ready is followed again every time, since a medium may
  // have come.
  bool StillLeadsThere(const std::string& path) const {
    if (root.empty()) return false;
    struct stat now {};
    if (Fs().Stat(path.c_str(), &now) != 0 || now.st_dev != device || now.st_ino != inode) return false;
    return Fs().Stat(root.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode;
  }
};

// Follows an entry of folder to its canonical root; nothing when there is no
// such entry (any more).
std::optional<Link> Follow(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  struct stat entry {};
  if (Fs().Lstat(path.c_str(), &entry) != 0) return std::nullopt;
  Link link{name, {}, 0, 0, 0};
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    link.errnum = errno;
    return link;
  }
  struct stat target {};
  if (Fs().Stat(resolved, &target) != 0 || !S_ISDIR(target.st_mode)) {
    link.errnum = ENOTDIR;
    return link;
  }
  link.root = resolved;
  link.device = target.st_dev;
  link.inode = target.st_ino;
  return link;
}

// How far a listing's folder time must lie before the listing for the listing to
// be trusted while that time stays: a later change made within the same tick of
// the file system's clock, or stamped by a network server's clock a little
// behind ours, could otherwise leave the time as it was.
constexpr std::time_t kSettleSeconds = 1;

// What is known of one prefix's dosdevices folder.
struct DriveTable {
  std::string folder;
  std::map<std::string, Link> links;  // by name, as followed

  // The folder's names, for the lookups that need every drive, with the
  // folder's state when they were read.
  std::vector<std::string> names;
  bool namesKept = false;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};

  // The entry of that name, followed again only when it leads elsewhere;
  // nothing when there is no such entry.
  std::optional<Link> Lookup(const std::string& name) {
    const std::string path = folder + "/" + name;
    const auto kept = links.find(name);
    if (kept != links.end()) {
      if (kept->second.StillLeadsThere(path)) return kept->second;
      links.erase(kept);
    }
    std::optional<Link> link = Follow(folder, name);
    if (link && !link->root.empty()) links.emplace(name, *link);
    return link;
  }

  // The folder's names, listed again when the folder changed; null when it
  // cannot be read.
  const std::vector<std::string>* Names() {
    struct stat now {};
    if (Fs().Stat(folder.c_str(), &now) != 0) return nullptr;
    if (namesKept && device == now.st_dev && inode == now.st_ino && SameTime(modified, now.st_mtim) &&
        SameTime(changed, now.st_ctim)) {
      return &names;
    }
    timespec listing{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &listing);
    if (Fs().ListFolder(folder.c_str(), &names) != 0) {
      namesKept = false;
      return nullptr;
    }
    // Adding, removing or replacing a link sets both times to the clock's, so
    // the modification time alone tells whether a later change could go unseen.
    namesKept = now.st_mtim.tv_sec + kSettleSeconds < listing.tv_sec;
    device = now.st_dev;
    inode = now.st_ino;
    modified = now.st_mtim;
    changed = now.st_ctim;
    return &names;
  }
};

std::mutex mutex;
std::optional<DriveTable> table;

// The table of a dosdevices folder; called with the mutex held.
DriveTable& TableOf(const std::string& folder) {
  if (!table || table->folder != folder) {
    table.emplace();
    table->folder = folder;
  }
  return *table;
}

}  // namespace

Expected<DriveMapping> Drive(char letter) {
  const char upper = Upper(letter);
  // Before the prefix is opened, Z: is the whole file system, as in every
  // prefix Wine makes; the other letters need the prefix.
  if (upper == 'Z' && !OpenedPrefix()) return DriveMapping{'Z', "/"};
  Expected<std::string> prefix = EnsurePrefix();
  if (!prefix) return prefix.error();
  std::lock_guard lock(mutex);
  DriveTable& drives = TableOf(*prefix + "/dosdevices");
  // The lower-case spelling is Wine's and wins when both are there.
  for (const char spelling : {Lower(letter), upper}) {
    if (std::optional<Link> link = drives.Lookup(std::string(1, spelling) + ":")) return link->Mapping();
  }
  return Error{std::string("there is no drive ") + upper + ":", ENOENT};
}

std::optional<DriveMapping> DriveHolding(const std::string& canonicalPath) {
  const std::optional<std::string> prefix = OpenedPrefix();
  if (!prefix) return DriveMapping{'Z', "/"};
  std::lock_guard lock(mutex);
  DriveTable& drives = TableOf(*prefix + "/dosdevices");
  const std::vector<std::string>* names = drives.Names();
  if (names == nullptr) return std::nullopt;
  std::optional<DriveMapping> best;
  for (const std::string& name : *names) {
    if (!IsDriveName(name)) continue;
    const std::optional<Link> link = drives.Lookup(name);
    if (!link || link->root.empty() || !HostPathWithin(link->root, canonicalPath)) continue;
    const char letter = link->Letter();
    if (!best || link->root.size() > best->root.size() ||
        (link->root.size() == best->root.size() && letter < best->letter)) {
      best = DriveMapping{letter, link->root};
    }
  }
  return best;
}

void ForgetDrives() {
  std::lock_guard lock(mutex);
  table.reset();
}

}  // namespace win32
