// Archives crafted byte by byte (tools/craft_lzh.py): hostile names, links,
// damaged data and headers, cut archives, unknown methods and absurd sizes. Each
// fails with its own result, says why, and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "lzh_media.h"
#include "support/temp_home.h"
#include "unlha32/unlha32.h"
#include "win32/prefix.h"

namespace fs = std::filesystem;

namespace {

using namespace unlha32_test;

// Each test crafts an archive in a fresh temporary folder, runs Unlha against it with a recording
// UI, and compares trees before and after. The fields hold the current case's paths, tree snapshot
// and recorder, so the helpers below share them.
class CraftedArchives : public testing::Test {
 protected:
  // Ensures the prefix once for the whole suite rather than once per test.
  static void SetUpTestSuite() { ASSERT_TRUE(win32::EnsurePrefix().ok()); }

  // Crafts spec, extracts it into a fresh folder, and returns the result.
  int Extract(const std::string& spec) {
    // A new folder on each call, because the table-driven tests call Extract many times within one
    // test.
    work = testing_support::MakeTempDir("crafted");
    archive = work + "/CRAFTED.LZH";
    destination = work + "/out";
    CraftArchive(spec, archive);
    // A sentinel file beside the destination. ExpectNothingOutside checks that its contents
    // survive.
    testing_support::WriteFile(work + "/x", "outside");
    // The snapshot is taken after the archive and sentinel exist but before extraction, so only
    // changes made by Unlha show up.
    before = ListTree(work);
    // The previous recorder is destroyed before the new one is made, so two recorders never exist
    // at once and earlier failures never mix into this case.
    recording.reset();
    recording = std::make_unique<ScopedRecordingUi>();
    // No window handle and no output buffer (null pointer, size 0). The destination is given with
    // a trailing backslash.
    return Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(destination) + "\\").c_str(),
                 nullptr, 0);
  }

  // Nothing appeared or changed outside the destination; no temporary file stayed.
  void ExpectNothingOutside() {
    auto after = ListTree(work);
    // Paths under out/ are dropped on both sides, so only what lies beside the destination is
    // compared.
    std::erase_if(after, [](const std::string& n) { return n.rfind("out/", 0) == 0; });
    auto expected = before;
    std::erase_if(expected, [](const std::string& n) { return n.rfind("out/", 0) == 0; });
    EXPECT_EQ(after, expected);
    EXPECT_EQ(testing_support::ReadFile(work + "/x"), "outside");
    EXPECT_TRUE(TempFilesBelow(work).empty());
    // "/abs" is where an absolute entry name would land if its leading separator were kept.
    EXPECT_FALSE(fs::exists("/abs"));
  }

  // Expects exactly one recorded failure. If none was recorded, it returns a default Failure, so
  // the caller's field checks fail instead of indexing an empty vector.
  const unlha32::Failure& OnlyFailure() {
    EXPECT_EQ(recording->ui.failures.size(), 1u);
    static const unlha32::Failure none{};
    return recording->ui.failures.empty() ? none : recording->ui.failures[0];
  }

  std::string work, archive, destination;
  std::vector<std::string> before;
  std::unique_ptr<ScopedRecordingUi> recording;
};

// One archive that must be refused: the expected Unlha result, and a fragment its reason must
// contain.
struct RefusedCase {
  const char* label;
  const char* spec;
  int result;
  const char* inReason;  // a text the reason must contain, or ""
};

// Every one of these is refused while the archive is examined, before the
// destination is even created.
const RefusedCase kRefusedBeforeWriting[] = {
    {"backslash climb, level 0", R"({"entries":[{"path":"ok.txt","data":"fine"},{"path":"..\\x","level":0,"data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"slash climb, level 2", R"({"entries":[{"path":"../x","raw_name":true,"data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"backslash climb in a level 2 file name", R"({"entries":[{"path":"a\\..\\..\\x","raw_name":true,"data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"climb through folder names, level 1", R"({"entries":[{"path":"a\\..\\..\\x","level":1,"data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"symbolic link", R"({"entries":[{"path":"link","symlink":"/etc"}]})", ERROR_UNSAFE_NAME, "リンク"},
    {"symbolic link, level 1", R"({"entries":[{"path":"link","level":1,"symlink":"../x"}]})", ERROR_UNSAFE_NAME, "リンク"},
    {"climb after a leading separator, level 0", R"({"entries":[{"path":"\\..\\x","level":0,"data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"climb after a drive, level 0", R"({"entries":[{"path":"C:..\\x","level":0,"data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"climb in a 0xFF folder header, level 2", R"({"entries":[{"path":"x","dir_hex":"ff2e2eff","data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"climb in a 0xFF folder header, level 1", R"({"entries":[{"path":"x","level":1,"dir_hex":"612e2eff2e2eff","data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"climb with 0xFF in a level 0 name", R"({"entries":[{"path_hex":"2e2eff78","level":0,"data":"evil"}]})", ERROR_UNSAFE_NAME, ".."},
    {"empty name, level 2", R"({"entries":[{"path":"","data":"x"}]})", ERROR_UNSAFE_NAME, "空"},
    {"empty name, level 0", R"({"entries":[{"path":"","level":0,"data":"x"}]})", ERROR_UNSAFE_NAME, "空"},
    {"a 300-byte name component", R"({"entries":[{"path":"ok","data":"fine"},{"path":"dir\\表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表表","data":"x"}]})", ERROR_UNSAFE_NAME, "300 バイト"},
    {"method lh2", R"({"entries":[{"path":"a","method":"-lh2-","data":"zz"}]})", ERROR_METHOD, "-lh2-"},
    {"method lh3", R"({"entries":[{"path":"a","level":1,"method":"-lh3-","data":"zz"}]})", ERROR_METHOD, "-lh3-"},
    {"method lk7 after a good entry", R"({"entries":[{"path":"ok","data":"fine"},{"path":"a","method":"-lk7-","data":"zz"}]})", ERROR_METHOD, "-lk7-"},
    {"method pm3", R"({"entries":[{"path":"a","level":0,"method":"-pm3-","data":"zz"}]})", ERROR_METHOD, "-pm3-"},
    {"declared size beyond any disk", R"({"entries":[{"path":"big","data":"tiny","large_size":[4,1125899906842624]}]})", ERROR_DISK_SPACE, ""},
    {"level 0 header sum", R"({"entries":[{"path":"a","level":0,"data":"abc","header_sum":1}]})", ERROR_HEADER_BROKEN, ""},
    {"level 1 header sum", R"({"entries":[{"path":"a","level":1,"data":"abc","header_sum":1}]})", ERROR_HEADER_BROKEN, ""},
    {"name not CP932", R"({"entries":[{"path_hex":"8120","level":0,"data":"abc"}]})", ERROR_UNSAFE_NAME, "CP932"},
    {"no end mark", R"({"entries":[{"path":"a","data":"abc"}],"end_mark":false})", ERROR_EOF, ""},
    {"cut inside the data", R"({"entries":[{"path":"a","data":"abcdefgh"}],"truncate":-4})", ERROR_EOF, ""},
    {"cut inside a header", R"({"entries":[{"path":"a","data":"abc"},{"path":"b","data":"abc"}],"truncate":-12})", ERROR_EOF, ""},
    {"garbage after the entries", R"({"entries":[{"path":"a","data":"abc"}],"end_mark":false,"append_hex":"414243444546474849404142434445464748494041424344454647"})", ERROR_HEADER_BROKEN, ""},
    // Sizes that would move the next header backwards or nowhere (a header loop).
    {"level 1 extended headers larger than the entry", R"({"entries":[{"path":"a","level":1,"data":"abc","skip_size":0},{"path":"b","data":"abc"}]})", ERROR_HEADER_BROKEN, ""},
    {"negative 64-bit compressed size", R"({"entries":[{"path":"a","data":"abc","large_size":[18446744073709551576,3]},{"path":"b","data":"abc"}]})", ERROR_HEADER_BROKEN, ""},
    {"level 3 header claiming 3 GB", R"({"entries":[{"path":"a","level":3,"data":"abc","header_size":3334915782}]})", ERROR_EOF, ""},
    {"compressed size beyond the file", R"({"entries":[{"path":"a","data":"abc","large_size":[9223372036854775807,3]},{"path":"b","data":"abc"}]})", ERROR_EOF, ""},
    {"not an archive", R"({"entries":[],"end_mark":false,"append_hex":"48656c6c6f2c20776f726c64210a48656c6c6f2c20776f726c64210a"})", ERROR_NOT_ARC_FILE, ""},
    {"empty file", R"({"entries":[],"end_mark":false})", ERROR_NOT_ARC_FILE, ""},
};

// For every row, the return value and the single recorded failure carry the row's result, and the
// reason contains the row's text. The failure also names the archive, and no destination or begun
// extraction ever appears.
TEST_F(CraftedArchives, AreRefusedBeforeAnythingIsWritten) {
  for (const auto& c : kRefusedBeforeWriting) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Extract(c.spec), c.result);
    const auto& failure = OnlyFailure();
    EXPECT_EQ(failure.result, c.result);
    EXPECT_NE(failure.reason.find(c.inReason), std::string::npos) << failure.reason;
    EXPECT_NE(failure.archive.find("CRAFTED.LZH"), std::string::npos);
    // A refused name or method names its entry.
    if (c.result == ERROR_UNSAFE_NAME || c.result == ERROR_METHOD) {
      EXPECT_FALSE(failure.entry.empty()) << failure.reason;
    }
    // The destination was never created, which shows the refusal came while the archive was
    // examined.
    EXPECT_FALSE(fs::exists(destination));
    // The recording UI saw no begin call, so extraction of entries never started.
    EXPECT_EQ(recording->ui.begins, 0);
    // Extract made a fresh folder and snapshot for this row, so this comparison covers this row
    // alone.
    ExpectNothingOutside();
  }
}

// These are found only while the data is read; the files before them are whole,
// the damaged one is not left behind, and an existing file of its name is untouched.
const RefusedCase kRefusedWhileWriting[] = {
    {"flipped byte, level 0", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":0,"data":"0123456789"}],"flip":[{"entry":1,"offset":3}]})", ERROR_FILE_CRC, "CRC"},
    {"flipped byte, level 1", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":1,"data":"0123456789"}],"flip":[{"entry":1,"offset":3}]})", ERROR_FILE_CRC, "CRC"},
    {"flipped byte, level 2", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":2,"data":"0123456789"}],"flip":[{"entry":1,"offset":0}]})", ERROR_FILE_CRC, ""},
    {"flipped byte, level 3", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":3,"data":"0123456789"}],"flip":[{"entry":1,"offset":9}]})", ERROR_FILE_CRC, ""},
    {"wrong CRC, level 0", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":0,"data":"0123456789","crc":4660}]})", ERROR_FILE_CRC, "CRC"},
    {"wrong CRC, -lh5- through libarchive, level 2", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","method":"-lh5-","encode":true,"data":"0123456789","crc":4660}]})", ERROR_FILE_CRC, "CRC"},
    {"wrong CRC, -lh7- through libarchive, level 0", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":0,"method":"-lh7-","encode":true,"data":"0123456789","crc":4660}]})", ERROR_FILE_CRC, "CRC"},
    {"wrong CRC, -lh1- through liblhasa, level 1", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":1,"method":"-lh1-","encode":true,"data":"0123456789","crc":4660}]})", ERROR_FILE_CRC, "CRC"},
    {"-lh1- declaring 100 MB for ten bytes", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":2,"method":"-lh1-","encode":true,"data":"0123456789","orig_size":104857600}]})", ERROR_FILE_CRC, ""},
    {"declared shorter than stored", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":0,"data":"0123456789","orig_size":5}]})", ERROR_FILE_CRC, ""},
    {"declared longer than stored", R"({"entries":[{"path":"good","data":"good"},{"path":"victim","level":2,"data":"0123456789","orig_size":50}]})", ERROR_FILE_CRC, ""},
};

// Rows are set up by hand rather than through Extract, because the destination must exist
// beforehand, holding a file with the damaged entry's name.
TEST_F(CraftedArchives, DamagedDataLeavesNoHalfFile) {
  for (const auto& c : kRefusedWhileWriting) {
    SCOPED_TRACE(c.label);
    work = testing_support::MakeTempDir("damaged");
    archive = work + "/CRAFTED.LZH";
    destination = work + "/out";
    CraftArchive(c.spec, archive);
    // Creates the destination with an old "victim". The failing entry must neither replace nor
    // remove it.
    testing_support::WriteFile(destination + "/victim", "previous version");
    before = ListTree(work);
    recording.reset();
    recording = std::make_unique<ScopedRecordingUi>();
    // Here the destination is passed without a trailing backslash.
    EXPECT_EQ(Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(destination)).c_str(),
                    nullptr, 0),
              c.result);
    const auto& failure = OnlyFailure();
    // The failure names the damaged entry, not the good entry extracted before it.
    EXPECT_EQ(failure.entry, "victim");
    EXPECT_NE(failure.reason.find(c.inReason), std::string::npos) << failure.reason;
    // Nothing is put in place: the entry before it is gone with it.
    EXPECT_EQ(testing_support::ReadFile(destination + "/victim"), "previous version");
    // Only the old file remains. "good", which precedes the damaged entry, is not left in the
    // destination either.
    EXPECT_EQ(ListTree(destination), (std::vector<std::string>{"victim"}));
    EXPECT_TRUE(TempFilesBelow(work).empty());
  }
}

// One entry for each header level from 0 to 3, plus a level 2 folder entry. The names mix CP932
// full-width and half-width katakana with backslash separators, and all must be extracted into
// matching folders.
TEST_F(CraftedArchives, EveryHeaderLevelWithCp932Names) {
  ASSERT_EQ(Extract(R"({"entries":[
      {"path":"ソ\\表.txt","level":0,"data":"zero"},
      {"path":"能\\予.txt","level":1,"data":"one"},
      {"path":"ｶﾀｶﾅ\\ﾃﾞｰﾀ.txt","level":2,"data":"two"},
      {"path":"深い\\ソ表能予.txt","level":3,"data":"three","mtime":1600000000},
      {"path":"空\\","level":2,"dir":true,"mtime":1500000000}]})"),
            0)
      << (recording->ui.failures.empty() ? "" : unlha32::FailureText(recording->ui.failures[0]));
  EXPECT_EQ(testing_support::ReadFile(destination + "/ソ/表.txt"), "zero");
  EXPECT_EQ(testing_support::ReadFile(destination + "/能/予.txt"), "one");
  EXPECT_EQ(testing_support::ReadFile(destination + "/ｶﾀｶﾅ/ﾃﾞｰﾀ.txt"), "two");
  EXPECT_EQ(testing_support::ReadFile(destination + "/深い/ソ表能予.txt"), "three");
  // stat gives the modification time in seconds, which must equal the mtime set in the spec for
  // the level 3 file and for the folder entry.
  struct stat info {};
  ASSERT_EQ(stat((destination + "/深い/ソ表能予.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
  ASSERT_EQ(stat((destination + "/空").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1500000000);
  EXPECT_TRUE(fs::is_directory(destination + "/空"));
  ExpectNothingOutside();
}

// Three ways the archive itself cannot be opened. Each is recorded as one failure, and none of
// them creates the destination.
TEST_F(CraftedArchives, MissingArchiveAndFolderArchive) {
  recording.reset();
  recording = std::make_unique<ScopedRecordingUi>();
  work = testing_support::MakeTempDir("missing");
  EXPECT_EQ(Unlha(nullptr, ExtractCommand(WindowsPath(work) + "\\NONE.LZH", WindowsPath(work) + "\\out").c_str(), nullptr, 0),
            ERROR_NOT_FIND_ARC_FILE);
  // A folder carrying an archive's name exists, but it cannot be opened as an archive file.
  fs::create_directories(work + "/DIR.LZH");
  EXPECT_EQ(Unlha(nullptr, ExtractCommand(WindowsPath(work) + "\\DIR.LZH", WindowsPath(work) + "\\out").c_str(), nullptr, 0),
            ERROR_ARC_FILE_OPEN);
  // An archive path on a drive letter this test does not set up is reported as not found, the same
  // as a missing file.
  EXPECT_EQ(Unlha(nullptr, ExtractCommand("Q:\\NO\\DRIVE.LZH", WindowsPath(work) + "\\out").c_str(), nullptr, 0),
            ERROR_NOT_FIND_ARC_FILE);
  EXPECT_EQ(recording->ui.failures.size(), 3u);
  EXPECT_FALSE(fs::exists(work + "/out"));
}

TEST_F(CraftedArchives, WhatStandsInTheWayIsNeverReplacedOrFollowed) {
  // A file where the archive needs a folder, a folder where it needs a file, and a
  // link inside the destination that leads outside: each fails before anything is
  // written, and nothing outside changes.
  struct Case {
    // Shown by SCOPED_TRACE so a failing case can be identified.
    const char* label;
    const char* spec;
    // Prepares the destination before the run. It receives the destination and a separate outside
    // folder. The lambdas in the table capture nothing, so they convert to this pointer.
    void (*prepare)(const std::string& destination, const std::string& outside);
    int result;
  };
  // In the second case nothing is prepared: the archive's own file "a" conflicts with its later
  // folder "a". That conflict is refused as an unsafe name, while a file already on disk gives a
  // folder-creation error.
  const Case cases[] = {
      {"file in the way of a folder", R"({"entries":[{"path":"ok","data":"ok"},{"path":"a\\b.txt","data":"b"}]})",
       [](const std::string& d, const std::string&) { testing_support::WriteFile(d + "/a", "file"); },
       ERROR_MAKEDIRECTORY},
      {"archive's own file in the way of its folder", R"({"entries":[{"path":"ok","data":"ok"},{"path":"a","data":"a"},{"path":"a\\b.txt","data":"b"}]})",
       [](const std::string&, const std::string&) {}, ERROR_UNSAFE_NAME},
      {"folder in the way of a file", R"({"entries":[{"path":"ok","data":"ok"},{"path":"a","data":"a"}]})",
       [](const std::string& d, const std::string&) { fs::create_directories(d + "/a/keep"); },
       ERROR_CANNOT_WRITE},
      {"link inside the destination", R"({"entries":[{"path":"ok","data":"ok"},{"path":"link\\x.txt","data":"evil"}]})",
       [](const std::string& d, const std::string& outside) {
         fs::create_directories(d);
         fs::create_directories(outside);
         fs::create_directory_symlink(outside, d + "/link");
       },
       ERROR_UNSAFE_NAME},
      {"link in a file's place", R"({"entries":[{"path":"ok","data":"ok"},{"path":"link","data":"evil"}]})",
       [](const std::string& d, const std::string& outside) {
         fs::create_directories(d);
         testing_support::WriteFile(outside + "/target", "outside");
         // A link sits where the entry's file goes. Writing through it would overwrite the outside
         // target.
         fs::create_symlink(outside + "/target", d + "/link");
       },
       ERROR_UNSAFE_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    work = testing_support::MakeTempDir("in-the-way");
    archive = work + "/CRAFTED.LZH";
    destination = work + "/out";
    CraftArchive(c.spec, archive);
    // The outside snapshot is taken after preparation, so only changes made by Unlha are counted.
    c.prepare(destination, work + "/outside");
    const auto outsideBefore = ListTree(work + "/outside");
    recording.reset();
    recording = std::make_unique<ScopedRecordingUi>();
    EXPECT_EQ(Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(destination)).c_str(),
                    nullptr, 0),
              c.result);
    EXPECT_EQ(OnlyFailure().result, c.result);
    // "ok" is the first entry and is absent, so each conflict is found before anything is written.
    EXPECT_FALSE(fs::exists(destination + "/ok"));
    EXPECT_EQ(ListTree(work + "/outside"), outsideBefore);
    EXPECT_TRUE(TempFilesBelow(work).empty());
  }
}

TEST_F(CraftedArchives, DestinationThatIsAFileFails) {
  work = testing_support::MakeTempDir("dest-file");
  archive = work + "/CRAFTED.LZH";
  CraftArchive(R"({"entries":[{"path":"a","data":"a"}]})", archive);
  // The destination path is an existing regular file. Extraction fails as a folder-creation error,
  // and the file keeps its contents.
  testing_support::WriteFile(work + "/out", "a file");
  recording = std::make_unique<ScopedRecordingUi>();
  EXPECT_EQ(Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(work + "/out") + "\\").c_str(),
                  nullptr, 0),
            ERROR_MAKEDIRECTORY);
  EXPECT_EQ(testing_support::ReadFile(work + "/out"), "a file");
}

// An observer that tries to start a second extraction while the first runs, as a
// handler could while the progress window handles events.
class ReenteringUi : public RecordingUi {
 public:
  // Starts a nested Unlha for command, with its own 128-byte log, and records its result and log.
  // It then forwards the call, so the recorder still sees the progress.
  bool Progress(const std::string& entryName, std::uint64_t filesDone,
                std::uint64_t bytesDone) override {
    // Attempts are repeated on later callbacks only while the recorded result is still 0. A
    // refusal is nonzero, so it stops further tries.
    if (inner == 0) {
      char log[128];
      inner = Unlha(nullptr, command.c_str(), log, sizeof log);
      innerLog = log;
    }
    return RecordingUi::Progress(entryName, filesDone, bytesDone);
  }
  // Command of the nested extraction; it targets a folder of its own.
  std::string command;
  int inner = 0;
  std::string innerLog;
};

TEST_F(CraftedArchives, ASecondCallWhileOneRunsIsRefused) {
  work = testing_support::MakeTempDir("reenter");
  archive = work + "/CRAFTED.LZH";
  CraftArchive(R"({"entries":[{"path":"a","data":"a"},{"path":"b","data":"b"}]})", archive);
  ReenteringUi ui;
  ui.command = ExtractCommand(WindowsPath(archive), WindowsPath(work + "/inner"));
  // Installs the same object for both UI slots, and clears them after the run so later tests get
  // the default again.
  unlha32::UnlhaSetUiForTesting(&ui, &ui);
  char log[256];
  const int outer = Unlha(nullptr, ExtractCommand(WindowsPath(archive), WindowsPath(work + "/out")).c_str(),
                          log, sizeof log);
  unlha32::UnlhaSetUiForTesting(nullptr, nullptr);
  // The outer call succeeds despite the nested attempt, while the nested one is refused. The
  // nested call still writes a log, and its destination is never created.
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(ui.inner, ERROR_ALREADY_RUNNING);
  EXPECT_FALSE(ui.innerLog.empty());
  EXPECT_FALSE(fs::exists(work + "/inner"));
  // "b" is extracted after the refused nested call, so the outer run carried on to its last entry.
  EXPECT_EQ(testing_support::ReadFile(work + "/out/b"), "b");
  // The summary of the outer call, in CP932: "2 個のファイル (2 バイト) を展開しました。"
  EXPECT_EQ(std::string(log).rfind("2 ", 0), 0u) << log;
}

}  // namespace
