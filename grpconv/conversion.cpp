/*
 * Turns the parsed SETUP.INI groups into a FileSet of menu files without writing anything.
 * ConvertGroups splits the launcher command line once and hands the words to ConvertGroup for each
 * group. ConvertGroup renders one .directory per group level, one launcher per item through
 * ConvertItem, and one menu per group. Every file is first held in a Pending sorted by kind, and
 * is added to the FileSet only after all groups have converted. The first failing group or item
 * ends the conversion with its reason, and the FileSet is never built.
 */
#include "grpconv/conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grpconv/desktop_entry.h"
#include "grpconv/entry_names.h"
#include "grpconv/menu_file.h"
#include "grpconv/program_icon.h"
#include "win32/codepage.h"
#include "win32/filesystem.h"
#include "win32/paths.h"

namespace grpconv {
namespace {

// A path and its complete content, held until every group has converted.
struct PendingFile {
  std::string path;
  std::string content;
};

// Everything a conversion writes, kept apart by kind so that the icons and
// launchers land first and the menus, which make them visible, last.
struct Pending {
  std::vector<PendingFile> icons;
  std::vector<PendingFile> launchers;
  std::vector<PendingFile> directories;
  std::vector<PendingFile> menus;
};

// Puts the item's SETUP.INI line number in front of the reason, so a failure points at the line to
// fix.
win32::Error ItemError(const GroupItem& item, const std::string& what) {
  return win32::Error{"SETUP.INI line " + std::to_string(item.line) + ": " + what};
}

// The words of the launcher's command line: separated by blanks, and grouped by
// double quotes where one holds blanks (the quotes are not part of it).
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inQuotes = false;
  // started tells an empty quoted word from no word at all. For example, a "" b gives the three
  // words a, an empty word, and b, while a run of blanks gives none.
  bool started = false;
  for (const char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
      started = true;
    } else if (!inQuotes && (c == ' ' || c == '\t')) {
      // After the move, word is cleared so that it is reset to empty before the next word starts.
      if (started) words.push_back(std::move(word));
      word.clear();
      started = false;
    } else {
      word += c;
      started = true;
    }
  }
  if (started) words.push_back(std::move(word));
  return words;
}

// The canonical host path of an existing file (or folder, when folder is set)
// named by a Windows path.
win32::Expected<std::string> ExistingHostPath(std::string_view windowsPath, bool folder,
                                              const std::string& what) {
  // The Windows path as given, made printable, so that every message names it the way SETUP.INI
  // does.
  const std::string shown = "\"" + win32::Cp932ForDisplay(windowsPath) + "\"";
  auto host = win32::ToHostPath(windowsPath);
  if (!host) return win32::Error{what + " " + shown + " cannot be mapped: " + host.error().reason};
  // errno is read as soon as the lambda is called, before any message text is built, so the
  // reported error is the one from the call that just failed.
  const auto failed = [&](const std::string& path) {
    const int errnum = errno;
    return win32::Error{what + " " + shown + " (" + path + "): " + win32::ErrnoText(errnum),
                        errnum};
  };
  // realpath allocates the resolved path when given nullptr, and unique_ptr frees it with
  // std::free. It fails on a path that does not exist, which is how a missing program or folder is
  // caught.
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(host->c_str(), nullptr),
                                                         &std::free);
  if (!real) return failed(*host);
  struct stat info {};
  if (win32::Fs().Stat(real.get(), &info) != 0) return failed(real.get());
  // The check runs on the resolved path, so a symlink is judged by what it points to. Anything but
  // a regular file or a folder, such as a fifo, is refused.
  const bool rightKind = folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
  if (!rightKind) {
    return win32::Error{what + " " + shown + " (" + real.get() + ") is not a " +
                        (folder ? "folder" : "file")};
  }
  return std::string(real.get());
}

// Returns the item's .desktop file. Its icon images, if any, go straight into pending.icons.
win32::Expected<PendingFile> ConvertItem(const GroupItem& item, const std::string& group,
                                         const XdgFolders& folders, const std::string& prefix,
                                         const std::vector<std::string>& launcher, Pending& pending) {
  LauncherEntry entry;
  auto name = win32::Cp932ToUtf8(item.name);
  if (!name) return ItemError(item, "the item name: " + name.error().reason);
  entry.name = std::move(*name);
  auto program = ExistingHostPath(item.program, false, "the program");
  if (!program) return ItemError(item, program.error().reason);
  entry.program = std::move(*program);
  if (!item.workingFolder.empty()) {
    auto folder = ExistingHostPath(item.workingFolder, true, "the working folder");
    if (!folder) return ItemError(item, folder.error().reason);
    entry.workingFolder = std::move(*folder);
  }
  entry.prefix = prefix;
  entry.launcher = launcher;
  entry.categories = {std::string(kCategory), GroupCategory(group)};
  // The id is built from the group name and the raw CP932 item name, and the same id names both
  // the launcher and its icon files.
  const std::string id = ItemId(group, item.name);
  const std::vector<IconImage> icon = ProgramIcon(entry.program);
  for (const IconImage& image : icon) {
    pending.icons.push_back({IconPath(folders.icons, image.size, id), image.png});
  }
  // Icon= is set only when at least one image was found, so a launcher never names an icon that
  // was not written.
  if (!icon.empty()) entry.icon = id;
  auto text = RenderLauncher(entry);
  if (!text) return ItemError(item, text.error().reason);
  return PendingFile{folders.applications + "/" + id + ".desktop", std::move(*text)};
}

win32::Status ConvertGroup(const Group& group, const XdgFolders& folders, const std::string& prefix,
                           const std::vector<std::string>& launcher, Pending& pending) {
  // levelPath grows one level at a time. For the levels A and B it is first A, then A\B, so each
  // level id comes from its full path and not from its own name alone.
  auto levels = SplitGroupLevels(group.name);
  if (!levels) return levels.error();
  std::vector<std::string> ids;
  std::string levelPath;
  for (const std::string& level : *levels) {
    if (!levelPath.empty()) levelPath += '\\';
    levelPath += level;
    auto name = win32::Cp932ToUtf8(level);
    if (!name) {
      return win32::Error{"the group name \"" + win32::Cp932ForDisplay(group.name) +
                          "\": " + name.error().reason};
    }
    auto text = RenderDirectory(*name);
    if (!text) return text.error();
    ids.push_back(LevelId(levelPath));
    pending.directories.push_back(
        {folders.directories + "/" + ids.back() + ".directory", std::move(*text)});
  }
  for (const GroupItem& item : group.items) {
    auto file = ConvertItem(item, group.name, folders, prefix, launcher, pending);
    if (!file) return file.error();
    pending.launchers.push_back(std::move(*file));
  }
  // The menu lists the ids of every level, outermost first, together with the group's category.
  pending.menus.push_back({folders.menus + "/" + MenuId(group.name) + ".menu",
                           RenderMenu(ids, GroupCategory(group.name))});
  return {};
}

}  // namespace

win32::Expected<FileSet> ConvertGroups(const GroupFile& file, const XdgFolders& folders,
                                       const std::string& prefix, std::string_view launcher) {
  const std::vector<std::string> words = SplitWords(launcher);
  // A launcher line of nothing but blanks splits into no words and is refused here.
  if (words.empty()) return win32::Error{"the prefix's launcher file names no command"};
  Pending pending;
  for (const Group& group : file.groups) {
    if (win32::Status converted = ConvertGroup(group, folders, prefix, words, pending); !converted) {
      return converted.error();
    }
  }
  FileSet files;
  // Files are added in the order icons, launchers, directories, menus. This way the menus, which
  // make the entries visible, come last.
  for (auto* kind : {&pending.icons, &pending.launchers, &pending.directories, &pending.menus}) {
    for (PendingFile& pending_file : *kind) {
      // The content is moved out, since pending is not used again.
      files.Add(pending_file.path, std::move(pending_file.content));
    }
  }
  return files;
}

}  // namespace grpconv
