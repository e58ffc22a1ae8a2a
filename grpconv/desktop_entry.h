// The text of the desktop entry files of a group: a .directory file that names a
// menu folder, and a .desktop launcher per item.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win32/result.h"

namespace grpconv {

struct LauncherEntry {
  std::string name;                   // UTF-8, as the menu shows it
  std::string prefix;                 // host path of the Wine prefix the program runs in
  std::vector<std::string> launcher;  // the words of the command that runs Windows programs
  std::string program;                // host path of the program
  std::string workingFolder;          // host path; empty for the program's folder
  std::string icon;                   // the theme icon's name; empty for none
  std::vector<std::string> categories;
};

// A Type=Application entry; fails when a value cannot be written (see EscapeValue).
// The program starts in its own prefix (env WINEPREFIX=...), TryExec is the
// launcher's command, so that the entry hides while Wine is not installed, and
// StartupWMClass is the program file's name in lower case, the class Wine gives
// its windows, so that docks group them under the entry.
win32::Expected<std::string> RenderLauncher(const LauncherEntry& entry);

// A Type=Directory entry that gives a menu folder its name (UTF-8).
win32::Expected<std::string> RenderDirectory(std::string_view name);

}  // namespace grpconv
