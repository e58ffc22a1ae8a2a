/*
 * Builds and inspects test media for the archiver: it runs a jlha wrapper script and a Python
 * crafting script through the shell, writes a fixed sample tree with set modification times, and
 * compares extracted trees by their name lists and bytes. Each command is assembled from
 * single-quoted arguments and run with std::system, and a nonzero status fails the current test.
 * ListTree is the shared step behind comparing trees and finding temporary files. RecordingUi
 * checks that progress never goes backwards or past the totals given to Begin, and
 * ScopedRecordingUi installs one as both observer and reporter for its lifetime.
 */
#include "lzh_media.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/temp_home.h"
#include "unlha32/unlha32.h"
#include "win32/paths.h"

namespace fs = std::filesystem;

namespace unlha32_test {
namespace {

// Single-quotes text for a POSIX shell; an embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void Run(const std::string& command) {
  const int status = std::system(command.c_str());
  // A fatal assertion returns only from Run, so callers keep going after it and make their own
  // check of the result, as MakeJlhaArchive does with the output file.
  ASSERT_EQ(status, 0) << command;
}

std::string Tool(const char* name) {
  return testing_support::SourceDir() + "/tools/" + name;
}

// The interpreter the build found (tools/archive_tools.cmake), else the one on PATH.
std::string Python() {
  const char* configured = std::getenv("UNLHA_PYTHON3");
  // A set but empty variable counts as unset, so the test falls back to python3 on PATH.
  return configured != nullptr && *configured != '\0' ? configured : "python3";
}

}  // namespace

void MakeJlhaArchive(const std::string& source, const std::vector<std::string>& names,
                     const std::string& options, const std::string& out) {
  // The script takes its arguments in this order: options, output archive, source folder, then
  // every name.
  std::string command = Quote(Tool("make_lzh_jlha.sh")) + " " + Quote(options) + " " +
                        Quote(out) + " " + Quote(source);
  for (const auto& name : names) command += " " + Quote(name);
  Run(command);
  ASSERT_TRUE(fs::exists(out)) << command;
}

void CraftArchive(const std::string& specJson, const std::string& out) {
  // The spec goes into a file beside the output, named by appending .json, and stays there after
  // the run.
  const std::string spec = out + ".json";
  testing_support::WriteFile(spec, specJson);
  Run(Quote(Python()) + " " + Quote(Tool("craft_lzh.py")) + " " + Quote(out) + " " + Quote(spec));
}

std::vector<std::string> MakeSampleTree(const std::string& root) {
  using testing_support::WriteFile;
  // The fixed seed gives the same bytes on every run; the cast keeps the low byte of each 32-bit
  // draw, so the data does not compress.
  std::mt19937 random(42);
  std::string noise(150000, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  std::string text;
  // 4000 near-identical CRLF lines, which compress well.
  for (int i = 0; i < 4000; ++i) text += "行 " + std::to_string(i) + " ソフトウェア\r\n";
  WriteFile(root + "/README.TXT", "Read me first.\r\n");
  WriteFile(root + "/空.dat", "");
  WriteFile(root + "/1.bin", "x");
  WriteFile(root + "/ソ表能予.txt", text);
  WriteFile(root + "/ﾃﾞｰﾀ/ｶﾀｶﾅ.bin", noise);
  WriteFile(root + "/ﾃﾞｰﾀ/表/深い/能予.ini", "[設定]\r\n音量=5\r\n");
  WriteFile(root + "/ﾃﾞｰﾀ/表/得点表.csv", "1,2,3\r\n");
  // A folder with nothing in it, so the archive must carry the directory entry alone.
  fs::create_directories(root + "/空のフォルダ");
  // Times the archive carries back: even seconds, since level 0 and 1 headers hold
  // DOS times.
  std::int64_t stamp = 1262304000;  // 2010-01-01
  // ListTree is sorted, so each file and folder gets its own time, one day plus two seconds after
  // the one before, which keeps every stamp even.
  for (const auto& name : ListTree(root)) {
    const fs::path path = fs::path(root) / name;
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    stamp += 86400 + 2;
  }
  return {"README.TXT", "空.dat", "1.bin", "ソ表能予.txt", "ﾃﾞｰﾀ", "空のフォルダ"};
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> names;
  if (!fs::exists(root)) return names;
  // Folders end in "/" so that a file and a folder of the same name never compare equal; a root
  // that does not exist gives an empty list.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(item.path(), root).string() +
                    (item.is_directory() && !item.is_symlink() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string CompareTrees(const std::string& expected, const std::string& actual) {
  const auto want = ListTree(expected);
  const auto got = ListTree(actual);
  if (want != got) {
    std::string text = "names differ; expected:";
    for (const auto& n : want) text += " " + n;
    text += "; actual:";
    for (const auto& n : got) text += " " + n;
    return text;
  }
  for (const auto& name : want) {
    // Folders have no bytes to compare, and their names already matched above.
    if (name.back() == '/') continue;
    if (testing_support::ReadFile(expected + "/" + name) !=
        testing_support::ReadFile(actual + "/" + name)) {
      return "bytes differ: " + name;
    }
  }
  return "";
}

std::vector<std::string> TempFilesBelow(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& name : ListTree(root)) {
    // The marker is matched anywhere in the relative path, so a temporary folder's contents are
    // reported too.
    if (name.find(".unlha-") != std::string::npos) found.push_back(name);
  }
  return found;
}

std::string WindowsPath(const std::string& hostPath) {
  auto windows = win32::ToWindowsPath(hostPath);
  EXPECT_TRUE(windows.ok()) << hostPath << ": " << windows.error().reason;
  // The failure does not stop the test; the empty result lets the caller still build its command.
  return windows.ok() ? *windows : std::string();
}

std::string ExtractCommand(const std::string& archiveWindows,
                           const std::string& destinationWindows) {
  return "x \"" + archiveWindows + "\" \"" + destinationWindows + "\"";
}

bool RecordingUi::Begin(std::uint64_t totalFiles, std::uint64_t totalBytes) {
  ++begins;
  files = totalFiles;
  total = totalBytes;
  // Begin refuses only when cancelAfter is 0.
  return cancelAfter != 0;
}

bool RecordingUi::Progress(const std::string& entryName, std::uint64_t filesDone,
                           std::uint64_t bytesDone) {
  ++progressCalls;
  // Bytes and files done may only grow and never pass the totals given to Begin.
  EXPECT_GE(bytesDone, lastDone);
  EXPECT_LE(bytesDone, total);
  EXPECT_GE(filesDone, lastFiles);
  EXPECT_LE(filesDone, files);
  lastDone = bytesDone;
  lastFiles = filesDone;
  // A name is recorded once for each run of consecutive calls about the same entry.
  if (names.empty() || names.back() != entryName) names.push_back(entryName);
  // With cancelAfter 2, the first call returns true and the second returns false; with -1 every
  // call returns true.
  return cancelAfter < 0 || progressCalls < cancelAfter;
}

// The same object serves as observer and failure reporter, and the destructor uninstalls both.
ScopedRecordingUi::ScopedRecordingUi() { unlha32::UnlhaSetUiForTesting(&ui, &ui); }
ScopedRecordingUi::~ScopedRecordingUi() { unlha32::UnlhaSetUiForTesting(nullptr, nullptr); }

}  // namespace unlha32_test
