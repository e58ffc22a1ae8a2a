// The program's entry, the Windows GUI entry point. Its arguments are not used;
// it returns 0 on every path.
#pragma once

#include "win32/types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// The whole program as main() runs it: WinMain, then the application object's
// orderly end. Without a display the installer has said so on standard error
// already, and the end is the same. Returns WinMain's status, 0.
int SetupMain();
