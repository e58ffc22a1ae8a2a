#include "win32/prefix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "drives.h"
#include "hive.h"
#include "hive_lock.h"
#include "host_files.h"
#include "host_path.h"
#include "listing_cache.h"
#include "wine_server.h"
#include "win32/filesystem.h"

namespace win32 {
namespace {

// The Windows directory's WIN.INI as a fresh Windows installation has it.
constexpr std::string_view kWinIni =
    "; for 16-bit app support\r\n"
    "[fonts]\r\n"
    "[extensions]\r\n"
    "[mci extensions]\r\n"
    "[files]\r\n"
    "[Mail]\r\n"
    "MAPI=1\r\n";

// The values Wine's own setup puts in a fresh prefix that the installer reads.
const std::vector<HiveValue> kCurrentVersion{
    {"ProgramFilesDir", 1, "C:\\Program Files"},
};
constexpr std::string_view kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

std::string MachineHive() {
  return AppendKey(HiveHeader(HiveRoot::kMachine), kCurrentVersionKey, kCurrentVersion, std::time(nullptr));
}

// Folders every prefix has; a missing one is made again on first use.
constexpr const char* kFolders[] = {"dosdevices", "drive_c", "drive_c/windows", "drive_c/windows/temp",
                                    "drive_c/Program Files"};

// The files of a prefix, made when missing and never changed once there.
struct PrefixFile {
  const char* name;
  std::string (*text)();
};
const PrefixFile kFiles[] = {
    {"drive_c/windows/win.ini", [] { return std::string(kWinIni); }},
    {"system.reg", MachineHive},
    {"user.reg", [] { return HiveHeader(HiveRoot::kUser); }},
    {"userdef.reg", [] { return HiveHeader(HiveRoot::kDefaultUser); }},
};

// The hives of our old layout and the files of Wine's that take their place.
struct OldHive {
  const char* oldName;
  const char* newName;
  HiveRoot root;
};
constexpr OldHive kOldHives[] = {
    {"registry/HKEY_LOCAL_MACHINE.reg", "system.reg", HiveRoot::kMachine},
    {"registry/HKEY_CURRENT_USER.reg", "user.reg", HiveRoot::kUser},
};

std::mutex mutex;
std::optional<std::string> ensured;

Status Symlink(const std::string& target, const std::string& link) {
  if (Fs().Symlink(target.c_str(), link.c_str()) != 0) {
    return SystemError("cannot create the link " + link, errno);
  }
  return {};
}

Status Mkdir(const std::string& path) {
  if (Fs().Mkdir(path.c_str(), 0755) != 0) {
    return SystemError("cannot create the folder " + path, errno);
  }
  return {};
}

// Fills a fresh folder with everything a prefix holds.
Status Build(const std::string& root) {
  Status step = Mkdir(root);
  for (const char* folder : kFolders) {
    if (step) step = Mkdir(JoinHost(root, folder));
  }
  if (step) step = Symlink("../drive_c", root + "/dosdevices/c:");
  if (step) step = Symlink("/", root + "/dosdevices/z:");
  for (const PrefixFile& file : kFiles) {
    if (step) step = WriteNewHostFile(JoinHost(root, file.name), file.text());
  }
  return step;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return Fs().Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return Fs().Lstat(path.c_str(), &info) == 0;
}

// A folder that may become a prefix: an empty one, or one that already holds
// part of a prefix. Any other folder is someone's, and nothing is added to it.
Status CheckAdoptable(const std::string& root) {
  std::vector<std::string> names;
  if (Fs().ListFolder(root.c_str(), &names) != 0) {
    return SystemError("the prefix " + root + " cannot be read", errno);
  }
  for (const std::string& name : names) {
    if (name == "dosdevices" || name == "drive_c" || name == "system.reg" || name == "user.reg") return {};
  }
  if (names.empty()) return {};
  return Error{"the folder " + root + " exists but is no Wine prefix (it holds neither drive_c nor dosdevices)",
               ENOTDIR};
}

// Carries the keys and values of our old registry/ files into Wine's files
// (values already in Wine's files win), then removes the old folder with its
// lock files.
Status MigrateOldRegistry(const std::string& root) {
  if (!IsFolder(root + "/registry")) return {};
  // The registry calls of another of our processes may be changing the same
  // files; the old folder is looked at again once the lock is held, since such
  // a process may have carried it over meanwhile.
  HiveLock locked(root);
  if (!IsFolder(root + "/registry")) return {};
  for (const OldHive& old : kOldHives) {
    const std::string oldFile = JoinHost(root, old.oldName);
    if (!Exists(oldFile)) continue;
    Expected<std::string> oldText = ReadRegularHostFile(oldFile, kMaxHiveSize);
    if (!oldText) return oldText.error();
    Expected<Hive> oldHive = ParseRegedit4(*oldText, oldFile);
    if (!oldHive) return oldHive.error();
    const std::string newFile = JoinHost(root, old.newName);
    std::string text = HiveHeader(old.root);
    if (Exists(newFile)) {
      Expected<std::string> current = ReadRegularHostFile(newFile, kMaxHiveSize);
      if (!current) return current.error();
      text = std::move(*current);
    }
    for (const HiveKey& key : oldHive->keys) {
      for (std::size_t i = 0; i <= key.values.size(); ++i) {
        // Offsets change with every edit, so the text is read again each time.
        Expected<Hive> hive = ParseHive(text, newFile);
        if (!hive) return hive.error();
        HiveKey* existing = hive->FindKey(key.path);
        if (existing == nullptr) {
          text = AppendKey(text, key.path, key.values, std::time(nullptr));
          break;
        }
        if (i == key.values.size()) break;
        if (existing->FindValue(key.values[i].name) == nullptr) {
          text = SetValueLine(text, *existing, key.values[i]);
        }
      }
    }
    Status saved = ReplaceHostFile(newFile, text);
    if (!saved) return saved;
  }
  return RemoveHostTree(root + "/registry");
}

// Completes a prefix as Wine completes one: missing folders, drive links and
// files are made, nothing that is there is changed. While a wineserver holds the
// prefix, its files are left to the server.
Status Complete(const std::string& root) {
  if (!IsFolder(root)) return Error{"the prefix " + root + " is no folder", ENOTDIR};
  const bool newDevices = !IsFolder(root + "/dosdevices");
  if (newDevices) {
    Status adoptable = CheckAdoptable(root);
    if (!adoptable) return adoptable;
  }
  for (const char* folder : kFolders) {
    const std::string path = JoinHost(root, folder);
    if (!IsFolder(path)) {
      Status made = MakeHostFolders(path);
      if (!made) return made;
    }
  }
  if (!Exists(root + "/dosdevices/c:") && !Exists(root + "/dosdevices/C:")) {
    Status linked = Symlink("../drive_c", root + "/dosdevices/c:");
    if (!linked) return linked;
  }
  // A prefix whose Z: someone removed keeps it removed.
  if (newDevices) {
    Status linked = Symlink("/", root + "/dosdevices/z:");
    if (!linked) return linked;
  }
  if (WineServerHolds(root)) return {};
  for (const PrefixFile& file : kFiles) {
    const std::string path = JoinHost(root, file.name);
    if (file.name == std::string_view("drive_c/windows/win.ini") && Exists(root + "/drive_c/windows/WIN.INI")) {
      continue;
    }
    if (!Exists(path)) {
      Status written = WriteNewHostFile(path, file.text());
      if (!written && written.error().errnum != EEXIST) return written;
    }
  }
  Status migrated = MigrateOldRegistry(root);
  if (!migrated) return migrated;
  // The single-instance locks of the old layout now live in the runtime folder.
  if (IsFolder(root + "/locks")) RemoveHostTree(root + "/locks");
  return {};
}

std::string SiblingFor(const std::string& location) {
  static std::atomic<unsigned> counter{0};
  return JoinHost(HostParent(location), "." + HostBaseName(location) + ".building-" +
                                            std::to_string(::getpid()) + "-" +
                                            std::to_string(++counter));
}

// Removes the half-built siblings of processes that died while building, so
// that a crash costs nothing but the next start's cleanup. A sibling whose
// builder still runs is left alone.
void RemoveAbandonedSiblings(const std::string& location) {
  const std::string stem = "." + HostBaseName(location) + ".building-";
  std::vector<std::string> names;
  if (Fs().ListFolder(HostParent(location).c_str(), &names) != 0) return;
  for (const std::string& name : names) {
    if (name.rfind(stem, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + stem.size(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      RemoveHostTree(JoinHost(HostParent(location), name));
    }
  }
}

// Builds the prefix beside its place and renames it in. When another process
// got there first, its prefix is used and ours is thrown away.
Status Create(const std::string& location) {
  Status parents = MakeHostFolders(HostParent(location));
  if (!parents) return parents;
  RemoveAbandonedSiblings(location);
  const std::string sibling = SiblingFor(location);
  Status built = Build(sibling);
  if (!built) {
    RemoveHostTree(sibling);
    return Error{"cannot create the prefix " + location + ": " + built.error().reason,
                 built.error().errnum};
  }
  if (Fs().Rename(sibling.c_str(), location.c_str()) == 0) return {};
  const int error = errno;
  RemoveHostTree(sibling);
  if (error == EEXIST || error == ENOTEMPTY) return Complete(location);
  return SystemError("cannot create the prefix " + location, error);
}

}  // namespace

std::string PrefixLocation() {
  for (const char* name : {"SETUP_PREFIX", "WINEPREFIX"}) {
    const char* prefix = std::getenv(name);
    if (prefix != nullptr && *prefix != '\0') return AbsoluteHostPath(prefix);
  }
  const char* home = std::getenv("HOME");
  const std::string homeFolder = home != nullptr ? home : "";
  if (IsWinePrefix(homeFolder + "/.wine")) return AbsoluteHostPath(homeFolder + "/.wine");
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string base = data != nullptr && *data == '/' ? data : homeFolder + "/.local/share";
  return AbsoluteHostPath(base + "/setup/prefix");
}

bool IsWinePrefix(const std::string& folder) {
  const int fd = Fs().Open((folder + "/system.reg").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
  char start[32] = {};
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const ssize_t got = regular ? Fs().Read(fd, start, kHeader.size()) : -1;
  Fs().Close(fd);
  return got == static_cast<ssize_t>(kHeader.size()) && std::string_view(start, kHeader.size()) == kHeader;
}

std::optional<std::string> OpenedPrefix() {
  std::lock_guard lock(mutex);
  return ensured;
}

Expected<std::string> EnsurePrefix() {
  const std::string location = PrefixLocation();
  std::lock_guard lock(mutex);
  if (ensured && *ensured == location) return location;
  Status ready = Exists(location) ? Complete(location) : Create(location);
  if (!ready) return ready.error();
  ensured = location;
  return location;
}

void ResetPrefixForTesting() {
  {
    std::lock_guard lock(mutex);
    ensured.reset();
  }
  ForgetDrives();
  ForgetListings();
}

std::string LauncherCommand() {
  Expected<std::string> prefix = EnsurePrefix();
  if (prefix) {
    Expected<std::string> text = ReadHostFile(*prefix + "/launcher");
    if (text) {
      std::string line = text->substr(0, text->find('\n'));
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) return line;
    }
  }
  return "wine";
}

}  // namespace win32
