// Named mutexes, for one running installer per prefix.
#pragma once

#include "win32/types.h"

// Creates or opens the named mutex. When another process holds a mutex of that
// name, the handle is still returned and GetLastError gives ERROR_ALREADY_EXISTS,
// as on Windows. Returns nullptr on failure.
//
// Deliberately differs: a named mutex is a lock file of the user's own, in
// $XDG_RUNTIME_DIR or else in a private folder setup-<uid> of the temporary
// folder, held (flock) from creation until CloseHandle or the end of the process,
// whatever initialOwner says; unnamed mutexes are not supported. When that folder
// or file is not the user's alone (another user made it, or put a link there),
// the reason goes to win32::Report and nullptr comes back with
// ERROR_ACCESS_DENIED.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name);

BOOL CloseHandle(HANDLE handle);
