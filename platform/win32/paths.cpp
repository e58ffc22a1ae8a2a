/*
 * Turns CP932 Windows paths into host paths and back. ResolveWindowsPath finds the starting drive
 * and folder and splits the rest into components. It cleans and converts each component and
 * matches it against existing entries through the listing cache until one is missing. HostPath
 * joins the result onto the drive's root. ToWindowsPath goes the other way through the drive that
 * holds the canonical host path. ShortPathName rebuilds a resolved path from each folder's short
 * names.
 */
#include "win32/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "drives.h"
#include "host_path.h"
#include "listing_cache.h"
#include "windows_path.h"
#include "win32/codepage.h"
#include "win32/filesystem.h"

namespace win32 {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a CP932 path, split at separators that are characters of
// their own (a 0x5C second byte belongs to its character).
std::vector<std::string_view> SplitWindows(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < path.size()) {
    // The lead-byte test comes before the separator test, so a trail byte equal to a separator is
    // skipped with its lead.
    if (IsCp932LeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (IsSeparator(path[i])) {
      // Empty components from doubled or trailing separators are dropped, so "\A\\B\" gives just
      // "A" and "B".
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  if (start < path.size()) parts.push_back(path.substr(start));
  return parts;
}

// A component as Windows takes it: no control characters nor <>:"|?*, trailing
// blanks and dots dropped, not empty then.
Expected<std::string> CleanComponent(std::string_view part) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const auto b = static_cast<unsigned char>(part[i]);
    if (IsCp932LeadByte(b) && i + 1 < part.size()) {
      ++i;
      continue;
    }
    // Only single-byte characters are tested, because the pair check above steps over every trail
    // byte.
    if (b < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(b)) != std::string_view::npos) {
      return Error{"the name \"" + Cp932ForDisplay(part) + "\" holds a character a file name cannot hold",
                   EINVAL};
    }
  }
  while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.remove_suffix(1);
  // After trimming, "name. " becomes "name", while "..." or "  " becomes empty and fails.
  if (part.empty()) return Error{"a name in it is empty", EINVAL};
  return std::string(part);
}

// Prefixes the reason with the path in displayable form and keeps errnum, which kernel calls turn
// into their error code.
Error PathError(std::string_view windowsPath, const Error& why) {
  return Error{"cannot use the path \"" + Cp932ForDisplay(windowsPath) + "\": " + why.reason,
               why.errnum};
}

// Where a path without a drive starts: the drive that holds the current folder.
Expected<ResolvedPath> CurrentFolder() {
  // A relative path must never land in "/" because the current folder is gone.
  const std::optional<std::string> current = TryCurrentHostFolder();
  if (!current) return Error{"the current folder no longer exists", ENOENT};
  const std::string cwd = CanonicalHostPath(*current);
  std::optional<DriveMapping> drive = DriveHolding(cwd);
  if (!drive) return Error{"the current folder " + cwd + " lies on no drive", ENOENT};
  // NamesBelow gives the components of cwd below the drive's root. exists starts true because
  // every one of these names comes from an existing folder.
  return ResolvedPath{*drive, NamesBelow(drive->root, cwd), true};
}

// The starting point of a path and the part of it that follows.
Expected<ResolvedPath> Start(std::string_view& path) {
  // UNC is tested before the drive letter, so "\\server" never reaches drive parsing.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    return Error{"network (UNC) paths are not supported", ENOENT};
  }
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    Expected<DriveMapping> drive = Drive(path[0]);
    if (!drive) return drive.error();
    path.remove_prefix(2);
    // Both "C:" and "C:\..." start at the drive's root.
    if (path.empty() || IsSeparator(path[0])) return ResolvedPath{*drive, {}, true};
    // "C:name" is relative to the current folder when that lies on drive C.
    Expected<ResolvedPath> cwd = CurrentFolder();
    if (cwd && cwd->drive.letter == drive->letter) return cwd;
    // When the current folder lies on another drive or cannot be found, "C:name" starts at the
    // drive's root.
    return ResolvedPath{*drive, {}, true};
  }
  Expected<ResolvedPath> cwd = CurrentFolder();
  // A leading separator without a drive means the root of the drive that holds the current folder.
  if (cwd && !path.empty() && IsSeparator(path[0])) cwd->names.clear();
  return cwd;
}

}  // namespace

// Each name is joined in order onto the drive's root; with no names the result is the root itself.
std::string ResolvedPath::HostPath() const {
  std::string host = drive.root;
  for (const std::string& name : names) host = JoinHost(host, name);
  return host;
}

Expected<ResolvedPath> ResolveWindowsPath(std::string_view windowsPath) {
  // An empty path fails with ENOENT before any drive is looked up.
  if (windowsPath.empty()) return PathError(windowsPath, Error{"it is empty", ENOENT});
  std::string_view rest = windowsPath;
  Expected<ResolvedPath> resolved = Start(rest);
  if (!resolved) return PathError(windowsPath, resolved.error());
  // The leading names that were found as existing entries; lookups stop at the
  // first missing one, whose followers are taken as written.
  std::size_t found = resolved->names.size();
  for (const std::string_view part : SplitWindows(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      // Lexically, and never above the drive's root, as Windows does.
      if (!resolved->names.empty()) resolved->names.pop_back();
      // found is clamped so that it never exceeds the name count. For example, with A found and B
      // missing, "A\B\..\C" pops B, found stays 1, and C is looked up inside A.
      found = std::min(found, resolved->names.size());
      continue;
    }
    Expected<std::string> name = HostName(part);
    if (!name) return PathError(windowsPath, name.error());
    // Once one component is missing, later ones are never looked up, since nothing can exist below
    // it.
    if (found == resolved->names.size()) {
      // MatchEntry may return the entry's real spelling, such as a differently cased name or the
      // long name behind a short one.
      if (std::optional<std::string> match = MatchEntry(resolved->HostPath(), *name)) {
        resolved->names.push_back(*match);
        ++found;
        continue;
      }
    }
    resolved->names.push_back(*name);
  }
  // The path counts as existing only when every component matched an entry.
  resolved->exists = found == resolved->names.size();
  return resolved;
}

// Cleaning works on the CP932 bytes before conversion, so lead-byte pairs are judged in their
// original encoding.
Expected<std::string> HostName(std::string_view cp932Name) {
  Expected<std::string> clean = CleanComponent(cp932Name);
  if (!clean) return clean.error();
  return Cp932ToUtf8(*clean);
}

Expected<std::string> ToHostPath(std::string_view windowsPath) {
  Expected<ResolvedPath> resolved = ResolveWindowsPath(windowsPath);
  if (!resolved) return resolved.error();
  return resolved->HostPath();
}

Expected<std::string> ToWindowsPath(std::string_view hostPath) {
  const std::string canonical = CanonicalHostPath(hostPath);
  std::optional<DriveMapping> drive = DriveHolding(canonical);
  if (!drive) return Error{"no drive holds " + canonical, ENOENT};
  // A path at the drive's root gives "C:\" for drive C. Further names are joined with backslashes,
  // with none at the end.
  std::string windows = std::string(1, drive->letter) + ":\\";
  bool first = true;
  for (const std::string& name : NamesBelow(drive->root, canonical)) {
    Expected<std::string> bytes = Utf8ToCp932(name);
    if (!bytes) return Error{"the name of " + canonical + " cannot be written in code page 932 (" +
                                 bytes.error().reason + ")",
                             bytes.error().errnum};
    if (!first) windows += '\\';
    windows += *bytes;
    first = false;
  }
  return windows;
}

Expected<std::string> ShortPathName(std::string_view windowsPath) {
  Expected<ResolvedPath> resolved = ResolveWindowsPath(windowsPath);
  if (!resolved) return resolved.error();
  struct stat info {};
  // A resolved path that still exists by name is also checked with Stat, which fails when the
  // entry is gone.
  if (!resolved->exists || Fs().Stat(resolved->HostPath().c_str(), &info) != 0) {
    return PathError(windowsPath, Error{"it does not exist", ENOENT});
  }
  std::string shortPath = std::string(1, resolved->drive.letter) + ":\\";
  std::string folder = resolved->drive.root;
  for (std::size_t i = 0; i < resolved->names.size(); ++i) {
    const std::string& name = resolved->names[i];
    // folder is the host path built so far, and name is the real spelling found during resolution,
    // whose short form the folder's listing gives.
    std::optional<std::string> shortName = ShortNameOf(folder, name);
    if (!shortName) return PathError(windowsPath, Error{"its folder cannot be read", EIO});
    if (i > 0) shortPath += '\\';
    shortPath += *shortName;
    folder = JoinHost(folder, name);
  }
  // A trailing separator on the input is kept, except on a bare drive root, which already ends in
  // one.
  if (!resolved->names.empty() && EndsWithSeparator(windowsPath)) shortPath += '\\';
  return shortPath;
}

void ForgetCachedListings() { ForgetListings(); }

// The parent's listing, which holds the entry, and the entry's own listing, if it is a folder, are
// both dropped so that the next lookup reads them again.
void NoteHostEntryChanged(const std::string& hostPath) {
  const std::string full = AbsoluteHostPath(hostPath);
  ForgetListing(HostParent(full));
  ForgetListing(full);
}

std::size_t ListingScanCount() { return ListingScans(); }

}  // namespace win32
