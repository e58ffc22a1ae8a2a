// The rows of the bad-input matrix.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace matrix {

// Where one row runs.
struct RowPlace {
  std::string root;
  std::string medium;  // the copy of the medium Setup runs from (its current folder)
  std::string prefix;
  std::string log;     // what the scripted user saw
  std::string target;  // the default destination's host path
};

struct Row {
  const char* name = "";
  // Changes the medium or the prefix before the run.
  std::function<void(RowPlace&)> arrange = nullptr;
  // Sets up the fault inside the installer's process (through the file-system seam).
  std::function<void()> fault = nullptr;
  // The user's answers, one per modal window (see user.h).
  std::vector<std::string> answers = {};
  // A text the user must have been shown (UTF-8), or nullptr.
  const char* message = nullptr;
  // Whether the completion dialog is shown.
  bool completes = false;
  // Further checks of what is on disk.
  std::function<void(const RowPlace&, const std::string& log)> check = nullptr;
};

const std::vector<Row>& Rows();

// In the installer's process: installs the row's fault and its scripted user.
void PrepareRowInChild(std::size_t index, const char* logPath);

}  // namespace matrix
