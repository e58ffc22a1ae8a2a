// Running a helper program of the host (wine, wrestool, icotool) and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace win32 {

// Runs arguments[0], found on PATH, with no input and its output thrown away, and
// waits for it; true when it ran and ended with status 0. environment, when given,
// is the child's whole environment ("NAME=value" each); otherwise it inherits ours.
bool RunAndWait(std::vector<std::string> arguments, std::vector<std::string>* environment = nullptr);

}  // namespace win32
