// The extraction as a whole: two decoding threads give what one gives, names
// collide as Windows compares them, a folder swapped for a link sends nothing
// outside, and an extraction killed at any moment leaves the old files or the new
// ones, never half of one, with only recognisable temporaries that the next
// extraction removes. No window is involved: these run under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "lzh_media.h"
#include "support/temp_home.h"
#include "unlha32/extraction.h"
#include "unlha32/unlha32.h"
#include "win32/filesystem.h"
#include "win32/prefix.h"

namespace fs = std::filesystem;

namespace {

using namespace unlha32_test;

// Forces the number of decoding threads for a scope.
class Threads {
 public:
  explicit Threads(int count) { unlha32::SetDecodingThreadsForTesting(count); }
  ~Threads() { unlha32::SetDecodingThreadsForTesting(0); }
};

// A tree of files in many folders (130 of them are more than the descriptors the
// extraction keeps open at once) of every size, and one bigger file.
std::vector<std::string> MakeWideTree(const std::string& root, int files = 130) {
  std::mt19937 random(7);
  for (int i = 0; i < files; ++i) {
    const std::string folder = root + "/フォルダ" + std::to_string(i % 13) + "/sub" + std::to_string(i);
    std::string bytes(static_cast<std::size_t>(random() % 3000), '\0');
    for (auto& c : bytes) c = static_cast<char>('a' + random() % 4);
    testing_support::WriteFile(folder + "/ファイル" + std::to_string(i) + ".txt", bytes);
  }
  std::string noise(400000, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  testing_support::WriteFile(root + "/BIG.BIN", noise);
  testing_support::WriteFile(root + "/README.TXT", "read me\r\n");
  std::vector<std::string> names{"README.TXT", "BIG.BIN"};
  for (int i = 0; i < 13; ++i) names.push_back("フォルダ" + std::to_string(i));
  return names;
}

// Everything below a folder, relative to it ("a/b"), a link taken as it stands.
std::vector<std::string> NamesBelow(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    names.push_back(item.path().lexically_relative(root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int ExtractInto(const std::string& archive, const std::string& destination) {
  return Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(destination)).c_str(),
               nullptr, 0);
}

class AllOrNothing : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(win32::EnsurePrefix().ok()); }
  void SetUp() override { work = testing_support::MakeTempDir("all-or-nothing"); }

  std::string work;
};

TEST_F(AllOrNothing, TwoThreadsGiveTheSameTreeAsOne) {
  const std::string source = work + "/source";
  const auto names = MakeWideTree(source);
  MakeJlhaArchive(source, names, "2o5", work + "/WIDE.LZH");
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    Threads forced(threads);
    ScopedRecordingUi recording;
    const std::string out = work + "/out" + std::to_string(threads);
    ASSERT_EQ(ExtractInto(work + "/WIDE.LZH", out), 0);
    EXPECT_EQ(CompareTrees(source, out), "");
    EXPECT_EQ(recording.ui.lastFiles, 132u);  // 130 and two at the top
    EXPECT_EQ(recording.ui.lastDone, recording.ui.total);
    struct stat info {};
    ASSERT_EQ(stat((out + "/BIG.BIN").c_str(), &info), 0);
    struct stat original {};
    ASSERT_EQ(stat((source + "/BIG.BIN").c_str(), &original), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, original.st_mtim.tv_sec);
  }
}

// Forty stored entries of 2000 bytes each; the listed ones carry a flipped byte.
std::string FortyEntries(const std::vector<int>& damaged) {
  std::string spec = R"({"entries":[)";
  for (int i = 0; i < 40; ++i) {
    if (i > 0) spec += ",";
    spec += R"({"path":"d\\e)" + std::to_string(i) + R"(","fill":{"byte":)" +
            std::to_string(65 + i % 26) + R"(,"size":2000}})";
  }
  spec += R"(],"flip":[)";
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    if (i > 0) spec += ",";
    spec += R"({"entry":)" + std::to_string(damaged[i]) + R"(,"offset":100})";
  }
  return spec + "]}";
}

TEST_F(AllOrNothing, TheFirstFailureInArchiveOrderIsReportedAndNothingStays) {
  const struct {
    const char* label;
    std::vector<int> damaged;
    const char* reported;
  } cases[] = {
      {"second half", {33}, "d\\e33"},
      {"first half", {5}, "d\\e5"},
      {"both halves", {5, 33}, "d\\e5"},
      {"the last entry", {39}, "d\\e39"},
  };
  for (const auto& c : cases) {
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(std::string(c.label) + ", threads " + std::to_string(threads));
      const std::string archive = work + "/DAMAGED.LZH";
      CraftArchive(FortyEntries(c.damaged), archive);
      const std::string out = work + "/out";
      testing_support::WriteFile(out + "/d/e0", "installed before");
      Threads forced(threads);
      ScopedRecordingUi recording;
      EXPECT_EQ(ExtractInto(archive, out), ERROR_FILE_CRC);
      ASSERT_EQ(recording.ui.failures.size(), 1u);
      EXPECT_EQ(recording.ui.failures[0].entry, c.reported);
      EXPECT_EQ(ListTree(out), (std::vector<std::string>{"d/", "d/e0"}));
      EXPECT_EQ(testing_support::ReadFile(out + "/d/e0"), "installed before");
      fs::remove_all(out);
    }
  }
}

TEST_F(AllOrNothing, NamesCollideAsWindowsComparesThemWhereverTheyStand) {
  struct Case {
    const char* label;
    const char* entries;  // JSON entries after the filler
    const char* before;   // a file there before ("" for none), relative
    int result;
    std::vector<std::pair<std::string, std::string>> files;  // what the destination holds
    const char* reason;
  };
  const Case cases[] = {
      {"the last of a name wins, with the first spelling", R"({"path":"README.TXT","data":"first"},{"path":"readme.txt","data":"last"})",
       "", 0, {{"README.TXT", "last"}}, ""},
      {"an existing file is replaced under its own spelling", R"({"path":"README.TXT","data":"new"})",
       "Readme.txt", 0, {{"Readme.txt", "new"}}, ""},
      {"an 8.3 alias names the long name", R"({"path":"LONGFI~1.TXT","data":"new"})",
       "LongFileName.txt", 0, {{"LongFileName.txt", "new"}}, ""},
      {"an alias of the archive's own long name", R"({"path":"LongFileName.txt","data":"long"},{"path":"LONGFI~1.TXT","data":"alias"})",
       "", 0, {{"LongFileName.txt", "alias"}}, ""},
      {"one folder whatever its case", R"({"path":"Dir\\a","data":"a"},{"path":"DIR\\b","data":"b"})",
       "", 0, {{"Dir/a", "a"}, {"Dir/b", "b"}}, ""},
      {"a file then a folder of its name", R"({"path":"same","data":"file"},{"path":"SAME\\x","data":"x"})",
       "", ERROR_UNSAFE_NAME, {}, "ファイル same とフォルダ SAME"},
      {"a folder then a file of its name", R"({"path":"same\\x","data":"x"},{"path":"Same","data":"file"})",
       "", ERROR_UNSAFE_NAME, {}, "ファイル Same とフォルダ same"},
  };
  // The same collision after no other entry, and after more entries than the
  // extraction ever took together.
  for (const int filler : {0, 300}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", after " + std::to_string(filler));
      std::string spec = R"({"entries":[)";
      for (int i = 0; i < filler; ++i) spec += R"({"path":"fill\\)" + std::to_string(i) + R"(","data":"f"},)";
      spec += std::string(c.entries) + "]}";
      const std::string archive = work + "/COLLIDE.LZH";
      CraftArchive(spec, archive);
      const std::string out = work + "/out";
      if (*c.before != '\0') testing_support::WriteFile(out + "/" + c.before, "old");
      const auto before = ListTree(out);
      ScopedRecordingUi recording;
      EXPECT_EQ(ExtractInto(archive, out), c.result);
      if (c.result != 0) {
        ASSERT_EQ(recording.ui.failures.size(), 1u);
        EXPECT_NE(recording.ui.failures[0].reason.find(c.reason), std::string::npos)
            << recording.ui.failures[0].reason;
        EXPECT_EQ(ListTree(out), before);
      } else {
        std::set<std::string> files;
        for (const auto& name : ListTree(out)) {
          if (name.back() != '/' && name.rfind("fill/", 0) != 0) files.insert(name);
        }
        std::set<std::string> expected;
        for (const auto& [name, bytes] : c.files) {
          expected.insert(name);
          EXPECT_EQ(testing_support::ReadFile(out + "/" + name), bytes) << name;
        }
        EXPECT_EQ(files, expected);
      }
      fs::remove_all(out);
    }
  }
}

// The real file system, which swaps a folder of the package for a link to a
// folder outside as the given file is about to be created.
class SwappingFileSystem : public win32::FileSystem {
 public:
  int OpenAt(int dirfd, const char* name, int flags, mode_t mode) override {
    if ((flags & O_CREAT) != 0 && ++creations == swapAt) {
      fs::rename(folder, folder + ".moved");
      fs::create_directory_symlink(outside, folder);
    }
    return win32::FileSystem::OpenAt(dirfd, name, flags, mode);
  }
  std::atomic<int> creations{0};
  int swapAt = 0;
  std::string folder, outside;
};

TEST_F(AllOrNothing, AFolderSwappedForALinkSendsNothingOutsideAndFails) {
  std::string spec = R"({"entries":[)";
  for (int i = 0; i < 30; ++i) {
    if (i > 0) spec += ",";
    spec += R"({"path":"pkg\\f)" + std::to_string(i) + R"(","data":"new )" + std::to_string(i) + R"("})";
  }
  CraftArchive(spec + "]}", work + "/SWAP.LZH");
  for (const int threads : {1, 2}) {
    for (const int swapAt : {1, 10, 30}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", swapped at file " + std::to_string(swapAt));
      const std::string out = work + "/out";
      const std::string outside = work + "/outside";
      fs::create_directories(outside);
      testing_support::WriteFile(out + "/pkg/f0", "old 0");
      SwappingFileSystem swapping;
      swapping.swapAt = swapAt;
      swapping.folder = out + "/pkg";
      swapping.outside = outside;
      win32::SetFileSystemForTesting(&swapping);
      Threads forced(threads);
      ScopedRecordingUi recording;
      const int result = ExtractInto(work + "/SWAP.LZH", out);
      win32::SetFileSystemForTesting(nullptr);
      EXPECT_EQ(result, ERROR_UNSAFE_NAME);
      EXPECT_TRUE(fs::is_empty(outside));
      // The moved folder is the user's, with its old file; nothing new is in
      // place. Temporaries written before the swap may stay in the folder that
      // was moved away, where the extraction no longer reaches it.
      EXPECT_EQ(testing_support::ReadFile(out + "/pkg.moved/f0"), "old 0");
      EXPECT_TRUE(fs::is_symlink(out + "/pkg"));
      for (const auto& name : NamesBelow(out)) {
        EXPECT_TRUE(name == "pkg" || name == "pkg.moved" || name == "pkg.moved/f0" ||
                    name.rfind("pkg.moved/.unlha-", 0) == 0)
            << name;
      }
      fs::remove_all(out);
      fs::remove_all(outside);
    }
  }
}

TEST_F(AllOrNothing, AnotherProcessSwappingAFolderInALoopGetsNoByteOutside) {
  const std::string source = work + "/source";
  const auto names = MakeWideTree(source);
  MakeJlhaArchive(source, names, "2o5", work + "/WIDE.LZH");
  const std::string out = work + "/out";
  const std::string outside = work + "/outside";
  fs::create_directories(outside);
  fs::create_directories(out + "/フォルダ3");
  Threads forced(2);
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    const std::string folder = out + "/フォルダ3";
    const std::string moved = folder + ".x";
    for (;;) {
      if (rename(folder.c_str(), moved.c_str()) == 0) {
        symlink(outside.c_str(), folder.c_str());
        usleep(200);
        unlink(folder.c_str());
        rename(moved.c_str(), folder.c_str());
      }
      usleep(200);
    }
  }
  ScopedRecordingUi recording;
  const int result = ExtractInto(work + "/WIDE.LZH", out);
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_TRUE(fs::is_empty(outside)) << ListTree(outside).size();
  // The swapper was killed anywhere in its loop: the folder is put back.
  if (fs::exists(out + "/フォルダ3.x")) {
    if (fs::is_symlink(out + "/フォルダ3")) fs::remove(out + "/フォルダ3");
    fs::rename(out + "/フォルダ3.x", out + "/フォルダ3");
  }
  // Either the swap was seen and nothing new stays, or every file went where it
  // belongs.
  if (result == 0) {
    EXPECT_EQ(CompareTrees(source, out), "");
  } else {
    EXPECT_EQ(result, ERROR_UNSAFE_NAME);
    for (const auto& name : NamesBelow(out)) {
      EXPECT_TRUE(name.rfind("フォルダ3", 0) == 0) << name;
    }
  }
}

// What a killed extraction may leave: every file the old one or the new one, and
// otherwise only temporaries by their recognisable name.
void ExpectOldOrNew(const std::string& out, const std::string& old, const std::string& source) {
  for (const auto& name : ListTree(out)) {
    const std::string leaf = fs::path(name.back() == '/' ? name.substr(0, name.size() - 1) : name)
                                 .filename()
                                 .string();
    bool temporary = false;
    for (fs::path p(name); !p.empty(); p = p.parent_path()) {
      if (p.filename().string().rfind(".unlha-", 0) == 0) temporary = true;
      if (p == p.parent_path()) break;
    }
    if (temporary) continue;
    if (name.back() == '/') {
      EXPECT_TRUE(fs::is_directory(old + "/" + name) || fs::is_directory(source + "/" + name)) << name;
      continue;
    }
    const std::string bytes = testing_support::ReadFile(out + "/" + name);
    const bool wasOld = fs::exists(old + "/" + name) && testing_support::ReadFile(old + "/" + name) == bytes;
    const bool isNew = fs::exists(source + "/" + name) && testing_support::ReadFile(source + "/" + name) == bytes;
    EXPECT_TRUE(wasOld || isNew) << name << " (" << leaf << ")";
  }
}

TEST_F(AllOrNothing, KilledAtAnyMomentLeavesOldOrNewAndTheNextRunCompletes) {
  const std::string source = work + "/source";
  const auto names = MakeWideTree(source, 40);
  MakeJlhaArchive(source, names, "2o5", work + "/WIDE.LZH");
  // What was installed before: an older version of some files, and a file of
  // the user's that the package does not hold.
  const std::string old = work + "/old";
  testing_support::WriteFile(old + "/README.TXT", "old read me");
  testing_support::WriteFile(old + "/フォルダ1/sub1/ファイル1.txt", "old one");
  testing_support::WriteFile(old + "/フォルダ1/mine.txt", "the user's");
  const std::string out = work + "/out";
  auto reset = [&] {
    fs::remove_all(out);
    fs::copy(old, out, fs::copy_options::recursive);
  };
  // How long an extraction in a forked process takes here, from the fork to its
  // end (the median of three, made just before, as the kills will be): the kills
  // fall within it.
  auto forked = [&](int threads) {
    const pid_t child = fork();
    if (child == 0) {
      unlha32::SetDecodingThreadsForTesting(threads);
      _exit(ExtractInto(work + "/WIDE.LZH", out) == 0 ? 0 : 1);
    }
    return child;
  };
  std::vector<long> durations;
  for (int i = 0; i < 3; ++i) {
    reset();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = forked(i % 2 + 1);
    ASSERT_GE(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    durations.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count()));
  }
  std::sort(durations.begin(), durations.end());
  const long took = durations[1];
  std::mt19937 random(2026);
  int killedBeforeEnd = 0;
  // At least 50 rounds, and more while fewer than 30 kills landed before the end
  // (a busy machine makes the moments uneven).
  for (int round = 0; round < 150 && (round < 50 || killedBeforeEnd < 30); ++round) {
    SCOPED_TRACE(round);
    reset();
    const pid_t child = forked(round % 2 + 1);
    ASSERT_GE(child, 0);
    std::uniform_int_distribution<long> moment(0, took * 9 / 10);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++killedBeforeEnd;
    ExpectOldOrNew(out, old, source);
    // The next extraction removes what the killed one left, and completes.
    ScopedRecordingUi recording;
    ASSERT_EQ(ExtractInto(work + "/WIDE.LZH", out), 0);
    EXPECT_TRUE(TempFilesBelow(out).empty());
    EXPECT_EQ(testing_support::ReadFile(out + "/フォルダ1/mine.txt"), "the user's");
    fs::remove(out + "/フォルダ1/mine.txt");
    EXPECT_EQ(CompareTrees(source, out), "");
  }
  RecordProperty("killed_before_end", killedBeforeEnd);
  EXPECT_GE(killedBeforeEnd, 30);
}

TEST_F(AllOrNothing, OnlyTheLeftoversOfProcessesThatAreGoneAreRemoved) {
  CraftArchive(R"({"entries":[{"path":"a","data":"a"}]})", work + "/ONE.LZH");
  // A process that has ended, and one that runs (this one's parent).
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string out = work + "/out";
  const std::string gone = ".unlha-" + std::to_string(ended) + "-1.tmp";
  const std::string goneFolder = ".unlha-" + std::to_string(ended) + "-2.tmp";
  const std::string running = ".unlha-" + std::to_string(getppid()) + "-1.tmp";
  testing_support::WriteFile(out + "/" + gone, "half");
  testing_support::WriteFile(out + "/" + goneFolder + "/inner", "half");
  testing_support::WriteFile(out + "/" + running, "in use");
  testing_support::WriteFile(out + "/.unlha-notes.tmp", "not ours");
  ScopedRecordingUi recording;
  ASSERT_EQ(ExtractInto(work + "/ONE.LZH", out), 0);
  std::vector<std::string> expected{".unlha-notes.tmp", running, "a"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListTree(out), expected);
}

}  // namespace
