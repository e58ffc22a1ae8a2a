/*
 * Tells whether a wineserver is running for a prefix by rebuilding its socket path from the prefix
 * folder's device and inode and trying to connect there. The per-user root under /tmp is always
 * tried, and a second root is tried when the prefix's "wineserver" file names one.
 * AddKeyThroughWine runs `wine reg add` and waits for it. It copies the process environment but
 * gives wine its own WINEPREFIX and WINEDEBUG, so the command reaches the server of that prefix
 * and prints no debug output.
 */
#include "wine_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host_files.h"
#include "win32/run_program.h"

extern char** environ;

namespace win32 {
namespace {

// The folder name Wine derives from the prefix folder's device and inode.
std::string ServerFolderName(const struct stat& info) {
  // Room enough: "server-" plus two hexadecimal numbers of at most 16 digits, a dash and the
  // terminator come to 41 bytes at most, so snprintf never truncates.
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return name;
}

bool Listens(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminator as well. A path of that length or longer cannot be
  // addressed, so it counts as no listening server rather than being cut short.
  if (socketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // SOCK_CLOEXEC keeps this probe descriptor from being inherited by any program exec'd while it
  // is open.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket left by a server that died refuses the connection.
  const bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return listening;
}

// The folder names the prefix's "wineserver" file may give (Debian's wine).
std::string DebianServerRoot(const std::string& prefix) {
  // At most 4096 bytes are read. A missing or unreadable file gives "", and then no second root is
  // tried.
  Expected<std::string> name = ReadRegularHostFile(prefix + "/wineserver", 4096);
  if (!name) return "";
  std::string line = name->substr(0, name->find('\n'));
  // Only the first line counts, and it must be a single folder name. A slash, "." or ".." would
  // make the root something other than one folder inside the temporary folder.
  if (line.empty() || line.find('/') != std::string::npos || line == "." || line == "..") return "";
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when it is an absolute path. For example, with TMPDIR unset and the line
  // "w1", the root is "/tmp/w1".
  return std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/" + line;
}

}  // namespace

bool WineServerHolds(const std::string& prefix) {
  struct stat info {};
  // Without the prefix's device and inode there is no folder name to look for, so a prefix that
  // cannot be stat'ed counts as not held.
  if (::stat(prefix.c_str(), &info) != 0) return false;
  const std::string folder = ServerFolderName(info);
  // The per-user root comes first. The root named by the wineserver file is added only when that
  // file yields a valid name.
  std::vector<std::string> roots{"/tmp/.wine-" + std::to_string(::getuid())};
  if (std::string debian = DebianServerRoot(prefix); !debian.empty()) roots.push_back(debian);
  for (const std::string& root : roots) {
    if (Listens(root + "/" + folder + "/socket")) return true;
  }
  return false;
}

Status AddKeyThroughWine(const std::string& prefix, const std::string& root, const std::string& path) {
  const std::string key = root + "\\" + path;
  std::vector<std::string> environment;
  // Copies every other variable unchanged, so wine keeps PATH, HOME and the rest while the two
  // variables below are the only copies of theirs.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The lengths 11 and 10 include the "=", so only those exact names are dropped. A variable
    // such as WINEPREFIX2 is kept.
    if (std::strncmp(*entry, "WINEPREFIX=", 11) != 0 && std::strncmp(*entry, "WINEDEBUG=", 10) != 0) {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back("WINEPREFIX=" + prefix);
  environment.push_back("WINEDEBUG=-all");
  // /f stops reg from asking before it writes. A wine that is missing and a failing command both
  // end here, with no errno to give.
  if (!RunAndWait({"wine", "reg", "add", key, "/f"}, &environment)) {
    return Error{"wine could not add the key " + key, 0};
  }
  return {};
}

}  // namespace win32
