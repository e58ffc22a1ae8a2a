// The prefix: the Wine prefix in which Windows lives for this program.
//
// It is $SETUP_PREFIX when set; else $WINEPREFIX when set; else ~/.wine when that
// is a Wine prefix; else our own ${XDG_DATA_HOME:-$HOME/.local/share}/setup/prefix,
// laid out as Wine lays out a prefix, so that wine adopts it on its first start:
//
//   dosdevices/c: -> ../drive_c, dosdevices/z: -> /
//   drive_c/windows/win.ini, drive_c/windows/temp/, drive_c/Program Files/
//   system.reg, user.reg, userdef.reg   the registry in Wine's format
//   launcher (optional): one line, the command that starts Windows programs
//
// Ours is made on first use, whole or not at all: built in a sibling folder and
// renamed into place, so that two processes starting at once end with one prefix.
// A folder that holds part of a prefix is completed as Wine completes one; the
// registry/ folder of our old layout is carried into Wine's files.
#pragma once

#include <optional>
#include <string>

#include "win32/result.h"

namespace win32 {

// The host path of the prefix folder (nothing is created).
std::string PrefixLocation();

// True when folder holds a Wine registry (its system.reg begins with Wine's header).
bool IsWinePrefix(const std::string& folder);

// Makes sure the prefix exists and is complete; returns its host path. Cheap after
// the first call in a process.
Expected<std::string> EnsurePrefix();

// The prefix when EnsurePrefix has made it ready for the current location, else
// nothing. Lookups before that (the installer's first look for its description)
// touch no prefix.
std::optional<std::string> OpenedPrefix();

// Forgets what the process knows of the prefix (its location, the drive table and
// the listing cache), so that a test can point SETUP_PREFIX elsewhere.
void ResetPrefixForTesting();

// The command that starts a Windows program from the menu: the first line of the
// prefix's "launcher" file, or "wine" when there is none.
std::string LauncherCommand();

}  // namespace win32
