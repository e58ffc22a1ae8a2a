// Wine's server: while one runs for a prefix it owns the prefix's registry, keeps
// it in memory, and writes system.reg and user.reg over every change made
// beside it (about 30 s after its own changes, and when it ends).
#pragma once

#include <string>

#include "win32/result.h"

namespace win32 {

// True when a wineserver listens for the prefix (a host path). Wine's socket lies
// in /tmp/.wine-<uid>/server-<dev>-<inode>/, or, with Debian's wine, in the
// folder of ${TMPDIR:-/tmp} whose name the prefix's "wineserver" file holds.
bool WineServerHolds(const std::string& prefix);

// Creates a key through the running server with `wine reg add`; fails when wine
// is not there or the command fails. root is "HKCU" or "HKLM", path UTF-8.
Status AddKeyThroughWine(const std::string& prefix, const std::string& root, const std::string& path);

}  // namespace win32
