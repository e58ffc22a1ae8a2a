// How long the installer's registry reads take on a real Wine hive: opens the
// key and reads MyPath from user.reg, and ProgramFilesDir from system.reg (Wine's
// fresh one is 1.7 MB), as the installer does, and prints the time per read.
// Build with the default RelWithDebInfo.
//   registry_bench_read PREFIX [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "win32/prefix.h"
#include "win32/registry.h"

namespace {

bool ReadValue(HKEY root, const char* key, const char* name) {
  HKEY open = nullptr;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &open) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  const bool found = RegQueryValueExA(open, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(open);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: registry_bench_read PREFIX [ROUNDS]\n", stderr);
    return 2;
  }
  ::setenv("SETUP_PREFIX", argv[1], 1);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  if (!win32::EnsurePrefix().ok()) return 1;
  using Clock = std::chrono::steady_clock;
  std::vector<double> machine;
  std::vector<double> user;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    if (!ReadValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir")) {
      return 1;
    }
    machine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    ReadValue(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", "MyPath");
    user.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  auto best = [](const std::vector<double>& times) {
    double least = times.front();
    for (double t : times) least = t < least ? t : least;
    return least;
  };
  // The first round parses the file; later ones find it unchanged.
  std::printf("system.reg: open and read ProgramFilesDir: first %.2f ms, best %.2f ms of %d\n", machine.front(),
              best(machine), rounds);
  std::printf("user.reg:   open and read MyPath:          best %.2f ms of %d\n", best(user), rounds);
  return 0;
}
