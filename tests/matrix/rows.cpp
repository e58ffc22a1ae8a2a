/*
 * Builds the table of bad-input rows that the matrix test runs, and prepares one row inside the
 * installer's own process. Each Row pairs an arrange step with a fault step. The arrange step runs
 * in the test process before the fork and damages the copied medium or prefix. The fault step runs
 * in the child, through PrepareRowInChild, before the installer starts. A row also holds the
 * scripted user's answers, the message and completion the run must show, and further checks on
 * disk. The test hands a row to the child only as its index in Rows(), so MakeRows must build the
 * same rows in the same order in every process.
 */
#include "rows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "faulty_file_system.h"
#include "support/temp_home.h"
#include "user.h"
#include "win32/prefix.h"
#include "win32/synch.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::SourceDir;
using testing_support::WriteFile;

namespace matrix {
namespace {

const std::string kPackage = "タヴォリン体験版";

// Names one volume of the split package with a three-digit extension: number 3 gives
// "<medium>/タヴォリン体験版.003".
std::string Volume(const RowPlace& place, int number) {
  char extension[16];
  std::snprintf(extension, sizeof extension, ".%03d", number);
  return place.medium + "/" + kPackage + extension;
}

// The package name of the medium in code page 932, for writing Setup.dat.
std::string PackageCp932() { return "\x83\x5E\x83\x94\x83\x48\x83\x8A\x83\x93\x91\xCC\x8C\xB1\x94\xC5"; }

// Setup.dat lies at the top of the medium; WriteFile truncates, so each call replaces the whole
// file.
void WriteSetupDat(RowPlace& place, const std::string& bytes) { WriteFile(place.medium + "/Setup.dat", bytes); }

// Replaces the split package with one archive made by the crafting tool from spec.
void UseCraftedArchive(RowPlace& place, const std::string& spec) {
  // Volumes .001 to .003 are removed so that only the crafted archive is left. The rewritten
  // Setup.dat keeps the package name with a count of 0, and the tool writes <package>.LZH beside
  // it. A failing tool records a fatal failure and returns from this helper only; the test itself
  // carries on.
  for (int i = 1; i <= 3; ++i) fs::remove(Volume(place, i));
  WriteSetupDat(place, PackageCp932() + "\r\n0\r\n");
  const std::string specPath = place.root + "/spec.json";
  WriteFile(specPath, spec);
  const std::string command = "python3 '" + SourceDir() + "/tools/craft_lzh.py' '" + place.medium + "/" +
                              kPackage + ".LZH' '" + specPath + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A package whose only entry is named name (raw, as the archive holds it).
std::string HostileEntry(const std::string& name) {
  // The name is spliced into the JSON text as it stands, so callers escape it themselves. The C++
  // literal "..\\\\escaped.txt" becomes ..\\escaped.txt in the JSON and ..\escaped.txt once
  // parsed. ok.txt comes before the named entry, so the archive holds two entries.
  return R"({"entries": [{"path": "ok.txt", "data": "fine"}, {"path": ")" + name +
         R"(", "raw_name": true, "data": "evil"}]})";
}

// The package's own folder below the prefix must not exist at all, not even as an empty folder.
void NothingInstalled(const RowPlace& place, const std::string&) {
  EXPECT_FALSE(fs::exists(place.target)) << "something was installed";
}

// One handle shared by the arrange and the check of SecondSetupWhileOneRuns; both run in the test
// process, so the check can close what the arrange opened.
HANDLE& RunningSetup() {
  static HANDLE handle = nullptr;
  return handle;
}

// The fault of the current row lives as long as the installer's process.
win32_testing::FaultyFileSystem* InstallFaults() { return new win32_testing::FaultyFileSystem(); }

// The package without the program the Start-menu entry starts.
void UsePackageWithoutProgram(RowPlace& place) {
  // Its single entry, readme.txt, extracts normally, but no program is there for the Start-menu
  // entry to start.
  UseCraftedArchive(place, R"({"entries": [{"path": "readme.txt", "data": "no program here"}]})");
}

// The general check lets SETUP.INI change; these rows also require that a failed group stage
// leaves no such file behind.
void NoGroupFileLeft(const RowPlace& place, const std::string&) {
  EXPECT_FALSE(fs::exists(place.prefix + "/drive_c/windows/SETUP.INI")) << "a partial group file stayed";
}

std::vector<Row> MakeRows() {
  // add moves each row in; a row's position here is the index the child later receives in
  // SETUP_MATRIX_ROW.
  std::vector<Row> rows;
  const auto add = [&](Row row) { rows.push_back(std::move(row)); };

  // --- Setup.dat -------------------------------------------------------------
  add({.name = "SetupDatEmpty",
       .arrange = [](RowPlace& p) { WriteSetupDat(p, ""); },
       .message = "アーカイブが見つかりません",
       .check = NothingInstalled});
  // 4096 bytes of a fixed pattern, byte i being (i*131+7) mod 256, which gives 7, 138, 13 and so
  // on, so the file is the same on every run.
  add({.name = "SetupDatBinary",
       .arrange =
           [](RowPlace& p) {
             std::string bytes;
             for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
             WriteSetupDat(p, bytes);
           },
       .message = "Setup.dat が正しくありません",
       .check = NothingInstalled});
  // 64 << 20 puts 67,108,864 spaces between the name line and the count 3; the row expects the
  // installer to read past them and complete.
  add({.name = "SetupDatHuge",
       .arrange = [](RowPlace& p) { WriteSetupDat(p, PackageCp932() + "\r\n" + std::string(64 << 20, ' ') + "3\r\n"); },
       .answers = {"Return", "Return"},
       .completes = true});
  // 99999999999 is larger than 4,294,967,295, so it fits no 32-bit integer, signed or unsigned;
  // the check requires the message to quote the digits exactly as written.
  add({.name = "SetupDatCountOutOfRange",
       .arrange = [](RowPlace& p) { WriteSetupDat(p, PackageCp932() + "\r\n99999999999\r\n"); },
       .message = "Setup.dat が正しくありません",
       .check = [](const RowPlace& p, const std::string& log) {
         NothingInstalled(p, log);
         EXPECT_NE(log.find("ディスクの枚数 99999999999 は使えません"), std::string::npos)
             << "the count as the file writes it:\n" << log;
       }});
  // A negative count must get the same message as a count that is too large.
  add({.name = "SetupDatCountNegative",
       .arrange = [](RowPlace& p) { WriteSetupDat(p, PackageCp932() + "\r\n-1\r\n"); },
       .message = "Setup.dat が正しくありません",
       .check = NothingInstalled});
  add({.name = "SetupDatWildcardName",
       .arrange = [](RowPlace& p) { WriteSetupDat(p, "Tavo*\r\n3\r\n"); },
       .message = "Setup.dat が正しくありません",
       .check = [](const RowPlace& p, const std::string& log) {
         NothingInstalled(p, log);
         // The scripted user logs "window destination" for any window holding a line edit, so its
         // absence shows the name was refused before the destination dialog opened.
         EXPECT_EQ(log.find("window destination"), std::string::npos) << "asked for a folder first";
       }});

  // --- volumes ---------------------------------------------------------------
  add({.name = "VolumeMissingThenCancelled",
       .arrange = [](RowPlace& p) { fs::remove(Volume(p, 3)); },
       .answers = {"Return", "Return", "Escape"},
       .message = "3 枚目のディスクをセットしてください",
       .check = NothingInstalled});
  // Volume 2 is cut to zero bytes while volumes 1 and 3 stay whole.
  add({.name = "VolumeEmpty",
       .arrange = [](RowPlace& p) { WriteFile(Volume(p, 2), ""); },
       .answers = {"Return", "Return"},
       .message = "途中で切れています",
       .check = NothingInstalled});
  add({.name = "VolumeTruncated",
       .arrange =
           [](RowPlace& p) {
             // Keeps the first half of volume 3: a volume of 1000 bytes would keep bytes 0 to 499.
             std::string bytes = ReadFile(Volume(p, 3));
             WriteFile(Volume(p, 3), bytes.substr(0, bytes.size() / 2));
           },
       .answers = {"Return", "Return"},
       .message = "途中で切れています",
       .check = NothingInstalled});
  // Entries before the damaged one may stay, each complete.
  add({.name = "VolumeDamaged",
       .arrange =
           [](RowPlace& p) {
             std::string bytes = ReadFile(Volume(p, 2));
             // XOR with 0x5A always changes the middle byte (0x41 becomes 0x1B, for example). The
             // row has no NothingInstalled check because earlier entries may be extracted.
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
             WriteFile(Volume(p, 2), bytes);
           },
       .answers = {"Return", "Return"},
       .message = "壊れています"});
  add({.name = "TemporaryArchiveIsALink",
       .arrange =
           [](RowPlace& p) {
             // A link planted where the joined archive goes must be replaced, never
             // written through into the file it points to.
             WriteFile(p.root + "/precious", "keep me");
             fs::create_directories(p.prefix + "/drive_c/windows/temp");
             fs::create_symlink(p.root + "/precious", p.prefix + "/drive_c/windows/temp/TAVOTEMP.LZH");
           },
       .answers = {"Return", "Return"},
       .completes = true,
       .check = [](const RowPlace& p, const std::string&) {
         // fs::exists follows links, so it would report true while a link to precious remained;
         // false means the link itself is gone, and precious must still hold its text.
         EXPECT_EQ(ReadFile(p.root + "/precious"), "keep me");
         EXPECT_FALSE(fs::exists(p.prefix + "/drive_c/windows/temp/TAVOTEMP.LZH"));
       }});

  // --- hostile archives ------------------------------------------------------
  struct Hostile {
    // name and message point at string literals, which outlive the loop. entry is copied into each
    // arrange lambda by its capture, because the vector of Hostile is a temporary that is gone
    // once the loop ends.
    const char* name;
    std::string entry;
    const char* message;
  };
  // Backslashes are doubled twice, once for C++ and once for JSON, so
  // "a\\\\..\\\\..\\\\escaped.txt" reaches the archive as a\..\..\escaped.txt.
  for (const Hostile& hostile : std::vector<Hostile>{
           {"ArchiveTraversalBackslash", "..\\\\escaped.txt", "親フォルダ (..)"},
           {"ArchiveTraversalSlash", "../escaped.txt", "親フォルダ (..)"},
           {"ArchiveTraversalNested", "a\\\\..\\\\..\\\\escaped.txt", "親フォルダ (..)"},
           {"ArchiveTraversalAfterASeparator", "\\\\..\\\\escaped.txt", "親フォルダ (..)"},
           {"ArchiveTraversalAfterADrive", "C:..\\\\escaped.txt", "親フォルダ (..)"}}) {
    add({.name = hostile.name,
         .arrange = [entry = hostile.entry](RowPlace& p) { UseCraftedArchive(p, HostileEntry(entry)); },
         .answers = {"Return", "Return"},
         .message = hostile.message,
         .check = [](const RowPlace& p, const std::string&) {
           // escaped.txt must appear in none of the listed places: the row's root, drive_c, and
           // the Korvane folder.
           for (const auto& where : {p.root, p.prefix + "/drive_c", p.prefix + "/drive_c/Program Files/Korvane"}) {
             EXPECT_FALSE(fs::exists(where + "/escaped.txt")) << where;
           }
         }});
  }
  // A leading separator or drive (as LHMelt and Tascal write folders) goes below
  // the destination, like any other name.
  for (const Hostile& rooted : std::vector<Hostile>{{"ArchiveAbsolute", "/tmp/escaped.txt", nullptr},
                                                    {"ArchiveDriveName", "C:\\\\escaped.txt", nullptr}}) {
    // These rows complete. ok.txt must arrive intact, and the check accepts escaped.txt either
    // directly in the target or under its tmp folder.
    add({.name = rooted.name,
         .arrange = [entry = rooted.entry](RowPlace& p) { UseCraftedArchive(p, HostileEntry(entry)); },
         .answers = {"Return", "Return"},
         .completes = true,
         .check = [](const RowPlace& p, const std::string&) {
           EXPECT_EQ(ReadFile(p.target + "/ok.txt"), "fine");
           EXPECT_TRUE(fs::exists(p.target + "/escaped.txt") || fs::exists(p.target + "/tmp/escaped.txt"));
           // The host's own /tmp is checked, since that is where the absolute name would land if
           // it were taken as a host path.
           EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
           for (const auto& where : {p.root, p.prefix + "/drive_c", p.prefix + "/drive_c/Program Files/Korvane"}) {
             EXPECT_FALSE(fs::exists(where + "/escaped.txt")) << where;
           }
         }});
  }
  // A symbolic-link entry pointing outside; it must be refused with the message, and no target
  // folder may be made.
  add({.name = "ArchiveLink",
       .arrange = [](RowPlace& p) { UseCraftedArchive(p, R"({"entries": [{"path": "link", "symlink": "/etc/passwd"}]})"); },
       .answers = {"Return", "Return"},
       .message = "リンクは展開できません",
       .check = NothingInstalled});
  // The declared size is far larger than the one byte of data the entry holds; the row expects the
  // message about too little free space and no target folder.
  add({.name = "ArchiveHugeDeclaredSize",
       .arrange =
           [](RowPlace& p) {
             UseCraftedArchive(p, R"({"entries": [{"path": "big.bin", "data": "x", "large_size": [1, 1099511627776000]}]})");
           },
       .answers = {"Return", "Return"},
       .message = "空き容量が足りません",
       .check = NothingInstalled});
  // Crafted with skip_size 0 and no end mark. If the reader kept looping, RunSetup would kill it
  // after two minutes and return -1, which fails the exit-status check.
  add({.name = "ArchiveHeaderLoop",
       .arrange =
           [](RowPlace& p) {
             UseCraftedArchive(p, R"({"entries": [{"path": "a.txt", "data": "a", "level": 1, "skip_size": 0}], "end_mark": false})");
           },
       .answers = {"Return", "Return"},
       .message = "壊れています",
       .check = NothingInstalled});

  // --- destination -----------------------------------------------------------
  add({.name = "DestinationReadOnly",
       .fault = [] { InstallFaults()->FailCall("open", "Korvane", EROFS); },
       .answers = {"Return", "Return", "Escape"},
       .message = "KWIX.INI",
       .check = NothingInstalled});
  // The text answer puts Q:\Games in the destination box before Return. The second Return answers
  // the error box, and the Escape cancels the destination dialog when it is still waiting.
  add({.name = "DestinationMissingDrive",
       .answers = {"text:Q:\\Games;Return", "Return", "Escape"},
       .message = "there is no drive Q:",
       .check = NothingInstalled});
  // "C:\" and 260 letters make 263 characters, more than the 260 of the Windows MAX_PATH.
  add({.name = "DestinationTooLong",
       .answers = {"text:C:\\" + std::string(260, 'a') + ";Return", "Return", "Escape"},
       .message = "長すぎ",
       .check = NothingInstalled});

  // --- registry --------------------------------------------------------------
  add({.name = "HiveMalformed",
       .arrange =
           [](RowPlace& p) {
             WriteFile(p.prefix + "/user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\Korvane\n\"x\"=\n");
           },
       .answers = {"Return", "Return", "Return"},
       .message = "user.reg:3",
       .completes = true,
       .check = [](const RowPlace& p, const std::string&) {
         // Compared byte for byte with what the arrange wrote.
         EXPECT_EQ(ReadFile(p.prefix + "/user.reg"), "WINE REGISTRY Version 2\n\n[Software\\\\Korvane\n\"x\"=\n")
             << "a malformed hive is never overwritten";
       }});
  add({.name = "HiveIsAFifo",
       .arrange =
           [](RowPlace& p) {
             std::filesystem::remove(p.prefix + "/user.reg");
             // The hive becomes a FIFO. Snapshot records only regular files, so the FIFO is absent
             // from both snapshots and the general check never opens it.
             ASSERT_EQ(0, ::mkfifo((p.prefix + "/user.reg").c_str(), 0644));
           },
       .answers = {"Return", "Return", "Return"},
       .message = "FIFO",
       .completes = true});

  // --- faults while working --------------------------------------------------
  add({.name = "DiskFullWhileJoining",
       .fault = [] { InstallFaults()->FailCall("write", "TAVOTEMP", ENOSPC); },
       .answers = {"Return", "Return"},
       .message = "TAVOTEMP.LZH",
       .check = NothingInstalled});
  // Fault lambdas run only in the installer's process, from PrepareRowInChild; the file name is
  // matched by a part such as ".002".
  add({.name = "ReadErrorWhileJoining",
       .fault = [] { InstallFaults()->FailReadsAfter(".002", 10000); },
       .answers = {"Return", "Return"},
       .message = ".002",
       .check = NothingInstalled});
  // The joined archive is written first (about 300 KB); the disk fills up once
  // extraction has begun.
  add({.name = "DiskFullWhileExtracting",
       .fault = [] { InstallFaults()->FillDiskAfter(450000); },
       .answers = {"Return", "Return"},
       .message = "No space left on device"});
  // Entries read before the error may stay, each complete.
  add({.name = "ReadErrorWhileExtracting",
       .fault = [] { InstallFaults()->FailReadsAfter("TAVOTEMP", 100000); },
       .answers = {"Return", "Return"},
       .message = "Input/output error"});

  // --- the Start-menu entry, asked for -----------------------------------------
  // Each failure is said once, and the installation still completes.
  add({.name = "StartMenuRegistered",
       .answers = {"tick;Return", "Return"},
       .completes = true,
       .check = [](const RowPlace&, const std::string& log) {
         // This row expects no message; it only requires that the failure text never appears.
         EXPECT_EQ(log.find("スタートメニューに登録できませんでした"), std::string::npos) << log;
       }});
  // The third Return answers the message box about the missing program.
  add({.name = "StartMenuProgramMissing",
       .arrange = UsePackageWithoutProgram,
       .answers = {"tick;Return", "Return", "Return"},
       .message = "起動するプログラムが見つかりません",
       .completes = true,
       .check = NoGroupFileLeft});
  add({.name = "StartMenuGroupFileNotCreatable",
       .fault = [] { InstallFaults()->FailCall("open", "SETUP.INI", EACCES); },
       .answers = {"tick;Return", "Return", "Return"},
       .message = "ファイルを作成できません",
       .completes = true,
       .check = NoGroupFileLeft});
  add({.name = "StartMenuGroupFileCutShort",
       .fault = [] { InstallFaults()->FailCall("write", "SETUP.INI", ENOSPC); },
       .answers = {"tick;Return", "Return", "Return"},
       .message = "ファイルを最後まで書き込めません",
       .completes = true,
       .check = NoGroupFileLeft});
  // A failing close gets the same message as the short write of the row before it.
  add({.name = "StartMenuGroupFileNotClosable",
       .fault = [] { InstallFaults()->FailCall("close", "SETUP.INI", EIO); },
       .answers = {"tick;Return", "Return", "Return"},
       .message = "ファイルを最後まで書き込めません",
       .completes = true,
       .check = NoGroupFileLeft});
  // grpconv is removed before the medium snapshot is taken, so the check that the medium stays
  // unchanged still holds.
  add({.name = "StartMenuConverterMissing",
       .arrange = [](RowPlace& p) { fs::remove(p.medium + "/grpconv"); },
       .answers = {"tick;Return", "Return", "Return"},
       .message = "グループ変換プログラムを起動できません",
       .completes = true});

  // --- a second installer ----------------------------------------------------
  add({.name = "SecondSetupWhileOneRuns",
       .arrange =
           [](RowPlace& p) {
             // This process stands for the installer that already runs: it holds the
             // same lock in the same prefix.
             setenv("SETUP_PREFIX", p.prefix.c_str(), 1);
             // After SETUP_PREFIX changes, ResetPrefixForTesting is called so that the mutex below
             // is made in the row's prefix.
             win32::ResetPrefixForTesting();
             // TRUE makes this process the owner at once, so the child finds "Setup" held from its
             // start.
             RunningSetup() = CreateMutexA(nullptr, TRUE, "Setup");
             ASSERT_NE(RunningSetup(), nullptr);
           },
       .message = "セットアップは既に実行中です。",
       .check = [](const RowPlace& p, const std::string& log) {
         // Closed only after the child has exited, so the lock is held through the whole run.
         CloseHandle(RunningSetup());
         NothingInstalled(p, log);
         EXPECT_EQ(log.find("window destination"), std::string::npos) << "the second installer asked for a folder";
       }});
  return rows;
}

}  // namespace

const std::vector<Row>& Rows() {
  // Built once per process, on the first call; the child builds its own copy after exec, and it
  // matches the parent's only because MakeRows builds the same rows every time.
  static const std::vector<Row> rows = MakeRows();
  return rows;
}

void PrepareRowInChild(std::size_t index, const char* logPath) {
  // at throws std::out_of_range for an index past the end.
  const Row& row = Rows().at(index);
  // The fault goes in before the scripted user starts. Without a log path the user's log goes to
  // /dev/null.
  if (row.fault) row.fault();
  StartScriptedUser(row.answers, logPath != nullptr ? logPath : "/dev/null");
}

}  // namespace matrix
