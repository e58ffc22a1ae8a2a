// The installation sequence and its stages, driven through a scripted screen on
// real files in a fresh prefix, with faults from the file-system seam. No Qt.
#include "engine/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/join_volumes.h"
#include "engine/text_buffer.h"
#include "support/temp_home.h"
#include "win32/codepage.h"
#include "win32/faulty_file_system.h"
#include "win32/fresh_prefix.h"
#include "win32/paths.h"
#include "win32/registry.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The engine hands the screen code page 932 text; converting it lets the expectations below be
// written in Japanese. Text that is not code page 932 gives a marker that fails any comparison
// visibly.
std::string Utf8(std::string_view cp932) {
  const win32::Expected<std::string> text = win32::Cp932ToUtf8(cp932);
  return text ? *text : "<not CP932>";
}

// A path the prefix cannot map gives a marker that names no existing file, so checks for existence
// on it fail instead of throwing.
std::string Host(std::string_view windowsPath) {
  const win32::Expected<std::string> host = win32::ToHostPath(windowsPath);
  return host ? *host : "<unmapped>";
}

// A user who answers from a script and a screen that writes down, in UTF-8, what
// it was asked to show: one line per call.
class ScriptedScreen : public engine::InstallerScreen {
 public:
  // One line per screen call, in call order, each starting with the call's word so Saw can match
  // on it.
  std::vector<std::string> shown;
  std::optional<std::string> destination;  // nothing: the destination is cancelled
  bool startMenu = false;
  // Answers each volume prompt; the default cancels.
  std::function<bool(const std::string& prompt)> volume = [](const std::string&) { return false; };
  // Stands for the archiver; the default succeeds and extracts nothing.
  std::function<int(const std::string& command)> archiver = [](const std::string&) { return 0; };
  // Whether the program has been told to end; asked during long work.
  std::function<bool()> ending = [] { return false; };

  void Announce(std::string_view name) override { shown.push_back("announce " + Utf8(name)); }
  std::optional<std::string> AskDestination(const std::string& proposal) override {
    shown.push_back("destination " + Utf8(proposal));
    return destination;
  }
  bool StartMenuWanted() override { return startMenu; }
  void ShowStatus(const std::string& text) override { shown.push_back("status " + Utf8(text)); }
  void HideStatus() override { shown.push_back("hide"); }
  bool AskForVolume(const std::string& prompt) override {
    shown.push_back("volume " + Utf8(prompt));
    return volume(prompt);
  }
  void ShowError(const std::string& text) override { shown.push_back("error " + Utf8(text)); }
  void ShowFault(const std::string& text) override { shown.push_back("fault " + Utf8(text)); }
  int RunArchiver(const char* command) override {
    shown.push_back("archiver " + Utf8(command));
    return archiver(command);
  }
  void ShowCompletion() override { shown.push_back("completion"); }
  bool ProgramEnding() override { return ending(); }

  // Every line ends in a newline, so a whole sequence can be compared as one string, and an extra
  // or missing call shows up in the failure output.
  std::string All() const {
    std::string all;
    for (const std::string& line : shown) all += line + "\n";
    return all;
  }
  // rfind with position 0 matches only at the start, so this is a prefix test.
  bool Saw(const std::string& start) const {
    for (const std::string& line : shown) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  // The text of the first error shown, without its "error " prefix, or empty when no error was
  // shown.
  std::string ErrorShown() const {
    for (const std::string& line : shown) {
      if (line.rfind("error ", 0) == 0) return line.substr(6);
    }
    return {};
  }
};

class InstallerTest : public win32_testing::FreshPrefixTest {
 protected:
  void SetUp() override {
    FreshPrefixTest::SetUp();
    fs::create_directories(Host(kMedium));
    // The trailing backslash matters: the expected archiver commands below join file names
    // straight onto it, as in "C:\\MEDIUM\\" followed by "Tavo.LZH".
    engine::CopyText(state.SourceDir, std::string(kMedium) + "\\");
    engine::CopyText(state.PackageName, "Tavo");
  }

 public:
  // Names the file "Tavo.00" followed by the number, so 1 to 9 give Tavo.001 to Tavo.009.
  void WriteVolume(int number, const std::string& bytes) {
    WriteFile(Host(std::string(kMedium) + "\\Tavo.00" + std::to_string(number)), bytes);
  }
  std::string TemporaryArchive() const { return Host("C:\\WINDOWS\\TEMP\\TAVOTEMP.LZH"); }
  std::string GroupFile() const { return Host("C:\\WINDOWS\\SETUP.INI"); }

  // A destination holding the program the Start-menu entry starts, as the
  // archiver would have left it.
  void InstallProgram(const std::string& targetDir = "C:\\Games\\Tavo") {
    engine::CopyText(state.TargetDir, targetDir);
    WriteFile(Host(targetDir + "\\TAVOEXEC.EXE"), "MZ");
  }

  static constexpr const char* kMedium = "C:\\MEDIUM";
  engine::InstallState state;
  ScriptedScreen screen;
};

// --- the sequence ------------------------------------------------------------

TEST_F(InstallerTest, ADescriptionThatCannotBeInstalledIsRefusedBeforeAnythingIsAsked) {
  const struct {
    const char* name;
    std::int32_t count;
    const char* countText;
    const char* told;
  } cases[] = {
      {"Tavo", -1, "-1", "ディスクの枚数 -1 は使えません"},
      {"Tavo", INT32_MIN, "99999999999", "ディスクの枚数 99999999999 は使えません"},
      {"Tavo", INT32_MIN, "", "ディスクの枚数 -2147483648 は使えません"},
      {"a*b", 0, "0", "Setup.dat が正しくありません"},
      {"a?b", 3, "3", "Setup.dat が正しくありません"},
      {"..", 0, "0", "Setup.dat が正しくありません"},
      {"a\\b", 0, "0", "Setup.dat が正しくありません"},
  };
  // Each case gets its own state and screen, so one refusal cannot leave anything behind for the
  // next.
  for (const auto& c : cases) {
    engine::InstallState refused;
    engine::CopyText(refused.PackageName, c.name);
    refused.VolumeCount = c.count;
    refused.CountText = c.countText;
    ScriptedScreen user;
    user.destination = "C:\\Games";
    // The message quotes CountText when it holds text, and the count itself when it is empty: with
    // INT32_MIN and "", the user reads -2147483648.
    engine::RunInstall(refused, user);
    EXPECT_NE(user.ErrorShown().find(c.told), std::string::npos) << c.name << "\n" << user.All();
    // A single line means the refusal came before the announcement and before the destination
    // prompt.
    EXPECT_EQ(user.shown.size(), 1u) << "only the refusal is shown:\n" << user.All();
  }
}

TEST_F(InstallerTest, CancellingTheDestinationEndsWithoutAWord) {
  // The default destination is nullopt, so the prompt is cancelled. In the expected lines,
  // RunInstallation announces the package first, while the RunInstall runs below show no announce
  // line.
  engine::RunInstallation(state, screen);
  EXPECT_EQ(screen.All(),
            "announce Tavo\n"
            "destination C:\\Program Files\\Korvane\\Tavolin\n");
}

TEST_F(InstallerTest, TheRememberedFolderIsProposedAndAWrongTypeIsTheRegistrysFault) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  const std::string remembered = "D:\\Spiele";
  // The size counts the terminating NUL, as a REG_SZ value holds it.
  RegSetValueExA(key, "MyPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(remembered.c_str()),
                 static_cast<DWORD>(remembered.size() + 1));
  engine::RunInstall(state, screen);
  EXPECT_EQ(screen.All(), "destination D:\\Spiele\n");

  const DWORD number = 1;
  // The same name now holds a REG_DWORD. The expected line shows this reaching the user through
  // ShowFault, not ShowError, and ending the run before any prompt.
  RegSetValueExA(key, "MyPath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  ScriptedScreen second;
  engine::RunInstall(state, second);
  EXPECT_EQ(second.All(), "fault 'MyPath' のﾃﾞｰﾀ型が不正です\n");
}

TEST_F(InstallerTest, TheWholeSequenceWithOneArchive) {
  screen.destination = "C:\\Games";
  engine::RunInstall(state, screen);
  EXPECT_EQ(engine::TextOf(state.TargetDir), "C:\\Games\\Tavo");
  // The source folder is the running program's, whatever it was before.
  const std::string source(engine::TextOf(state.SourceDir));
  // The destination is passed with a trailing backslash inside its quotes, and the archive comes
  // from the source folder, since VolumeCount is 0 here.
  EXPECT_EQ(screen.All(), "destination C:\\Program Files\\Korvane\\Tavolin\n"
                          "archiver x \"" + source + "Tavo.LZH\" \"C:\\Games\\Tavo\\\"\n"
                          "status インストール中です...\n"
                          "hide\n"
                          "completion\n");
  EXPECT_FALSE(fs::exists(GroupFile())) << "the box was not ticked";
}

TEST_F(InstallerTest, AFailedExtractionEndsTheSequence) {
  screen.destination = "C:\\Games";
  screen.startMenu = true;
  // Any nonzero archiver result counts as failure: neither the status, the completion nor the
  // group file follows.
  screen.archiver = [](const std::string&) { return 0x8005; };
  engine::RunInstall(state, screen);
  EXPECT_FALSE(screen.Saw("status")) << screen.All();
  EXPECT_FALSE(screen.Saw("completion")) << screen.All();
  EXPECT_FALSE(fs::exists(GroupFile()));
}

TEST_F(InstallerTest, ADestinationTooLongIsRefusedBeforeAnythingIsWritten) {
  // 257 characters; the refusal must come before the archiver is started.
  screen.destination = "C:\\" + std::string(254, 'a');
  engine::RunInstall(state, screen);
  EXPECT_NE(screen.ErrorShown().find("長すぎ"), std::string::npos) << screen.All();
  EXPECT_FALSE(screen.Saw("archiver")) << screen.All();
}

TEST_F(InstallerTest, ASetupDatReadFailingPartWayGivesTheDefaults) {
  const std::string setupDat = Host("C:\\MEDIUM\\Setup.dat");
  // The 6000 spaces make the file far longer than the 100 bytes the fault lets through below, and
  // the first read shows that the spaces before the count are accepted.
  WriteFile(setupDat, "Tavo\r\n" + std::string(6000, ' ') + "3\r\n");
  engine::LoadSetupDescription(state, "C:\\MEDIUM\\Setup.dat");
  EXPECT_EQ(engine::TextOf(state.PackageName), "Tavo");
  EXPECT_EQ(state.VolumeCount, 3);

  win32_testing::FaultyFileSystem faults;
  // A read that fails part-way leaves both fields at their defaults rather than with the package
  // name read and no count.
  faults.FailReadsAfter("Setup.dat", 100);
  engine::InstallState failed;
  engine::LoadSetupDescription(failed, "C:\\MEDIUM\\Setup.dat");
  EXPECT_EQ(engine::TextOf(failed.PackageName), "");
  EXPECT_EQ(failed.VolumeCount, 0);
}

// --- joining -----------------------------------------------------------------

TEST_F(InstallerTest, TheVolumesAreJoinedInOrderIntoTheTemporaryArchive) {
  // Two sizes and an empty volume: the check that the archive equals first plus second shows order
  // is kept and the empty volume adds nothing.
  const std::string first(5000, 'a');
  const std::string second(4096, 'b');
  WriteVolume(1, first);
  WriteVolume(2, second);
  WriteVolume(3, "");
  state.VolumeCount = 3;
  ASSERT_TRUE(engine::JoinVolumes(state, screen)) << screen.All();
  EXPECT_EQ(engine::TextOf(state.ArchivePath), "C:\\WINDOWS\\TEMP\\TAVOTEMP.LZH");
  EXPECT_EQ(ReadFile(TemporaryArchive()), first + second);
  EXPECT_EQ(screen.All(), "status ファイルの結合中です ...\nhide\n");
}

TEST_F(InstallerTest, AMissingVolumeIsAskedForUntilItComesOrTheUserCancels) {
  WriteVolume(1, "one");
  state.VolumeCount = 2;
  int asked = 0;
  // The volume appears only at the second prompt. Returning true asks for another look, so the
  // first prompt must be followed by a second one.
  screen.volume = [&](const std::string&) {
    if (++asked == 2) WriteVolume(2, "two");
    return true;
  };
  ASSERT_TRUE(engine::JoinVolumes(state, screen)) << screen.All();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(screen.Saw("volume 2 枚目のディスクをセットしてください")) << screen.All();
  EXPECT_EQ(ReadFile(TemporaryArchive()), "onetwo");

  fs::remove(TemporaryArchive());
  ScriptedScreen cancelling;
  // Volume 3 never exists, and the default volume answer cancels the prompt.
  engine::InstallState missing = state;
  missing.VolumeCount = 3;
  EXPECT_FALSE(engine::JoinVolumes(missing, cancelling));
  EXPECT_FALSE(cancelling.Saw("error")) << "a cancel is no failure:\n" << cancelling.All();
  EXPECT_FALSE(fs::exists(TemporaryArchive())) << "the partial archive stayed";
}

TEST_F(InstallerTest, AJoiningFaultIsReportedAndLeavesNoPartialArchive) {
  const struct {
    const char* name;
    std::function<void(win32_testing::FaultyFileSystem&)> fault;
    const char* told;
  } cases[] = {
      {"volume unreadable part-way", [](auto& f) { f.FailReadsAfter(".002", 5000); }, "Tavo.002"},
      {"volume not openable", [](auto& f) { f.FailCall("open", ".002", EACCES); }, "Tavo.002"},
      {"disk full", [](auto& f) { f.FailCall("write", "TAVOTEMP", ENOSPC); }, "TAVOTEMP.LZH"},
      {"archive not creatable", [](auto& f) { f.FailCall("open", "TAVOTEMP", EROFS); }, "TAVOTEMP.LZH"},
      {"archive not closable", [](auto& f) { f.FailCall("close", "TAVOTEMP", EIO); }, "TAVOTEMP.LZH"},
  };
  WriteVolume(1, std::string(9000, '1'));
  WriteVolume(2, std::string(9000, '2'));
  state.VolumeCount = 2;
  for (const auto& c : cases) {
    ScriptedScreen user;
    {
      // The faults last only inside these braces, so the checks that follow see the real file
      // system.
      win32_testing::FaultyFileSystem faults;
      c.fault(faults);
      EXPECT_FALSE(engine::JoinVolumes(state, user)) << c.name;
    }
    EXPECT_NE(user.ErrorShown().find(c.told), std::string::npos) << c.name << "\n" << user.All();
    EXPECT_FALSE(fs::exists(TemporaryArchive())) << c.name;
  }
}

TEST_F(InstallerTest, TheEndOfTheProgramStopsTheJoiningWithoutAWordAndLeavesNoPartialArchive) {
  // Three blocks in each volume; the program is told to end before the block
  // whose number each case gives.
  const struct {
    const char* when;
    int block;
  } cases[] = {{"before the first block", 1}, {"inside the first volume", 2}, {"inside the second volume", 5}};
  WriteVolume(1, std::string(9000, '1'));
  WriteVolume(2, std::string(9000, '2'));
  state.VolumeCount = 2;
  for (const auto& c : cases) {
    ScriptedScreen ended;
    int asked = 0;
    // Returns true from the c.block-th call onward. asked equal to c.block shows the copy asked
    // once per block and stopped at the first true.
    ended.ending = [&] { return ++asked >= c.block; };
    EXPECT_FALSE(engine::JoinVolumes(state, ended)) << c.when;
    EXPECT_EQ(asked, c.block) << c.when << ": the copy went on after the end was asked for";
    EXPECT_FALSE(ended.Saw("error")) << c.when << ": the end of the program is no failure:\n" << ended.All();
    EXPECT_FALSE(fs::exists(TemporaryArchive())) << c.when;
  }
}

TEST_F(InstallerTest, ALinkAtTheTemporaryArchivesPlaceIsReplacedNotWrittenThrough) {
  const std::string victim = testing_support::MakeTempDir("victim") + "/precious";
  WriteFile(victim, "keep me");
  fs::create_directories(fs::path(TemporaryArchive()).parent_path());
  // The archive's place is a link to a file outside the prefix. Joining must replace the link, and
  // the file it points to must keep its contents.
  fs::create_symlink(victim, TemporaryArchive());
  WriteVolume(1, "joined");
  state.VolumeCount = 1;
  ASSERT_TRUE(engine::JoinVolumes(state, screen)) << screen.All();
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(TemporaryArchive()));
  EXPECT_EQ(ReadFile(TemporaryArchive()), "joined");
}

TEST_F(InstallerTest, AppendVolumeCopiesAWholeVolume) {
  WriteVolume(1, std::string(12289, 'x'));
  auto archive = win32::Stream::Open("C:\\joined", "wb");
  ASSERT_TRUE(archive.ok());
  // A false result means no error; the whole 12289 bytes must arrive, the final partial block
  // included.
  EXPECT_FALSE(engine::AppendVolume(**archive, "C:\\joined", "C:\\MEDIUM\\Tavo.001"));
  ASSERT_TRUE((*archive)->Close());
  EXPECT_EQ(ReadFile(Host("C:\\joined")), std::string(12289, 'x'));
}

// --- extraction --------------------------------------------------------------

TEST_F(InstallerTest, OnlyTheJoinedArchiveIsRemovedAfterExtracting) {
  // The same checks run once with success and once with a failing archiver result; ExtractArchive
  // reports true only for 0.
  for (const int result : {0, 0x800C}) {
    engine::CopyText(state.TargetDir, "C:\\Games\\Tavo");
    WriteFile(Host("C:\\MEDIUM\\Tavo.LZH"), "single");
    state.VolumeCount = 0;
    ScriptedScreen single;
    single.archiver = [result](const std::string&) { return result; };
    EXPECT_EQ(engine::ExtractArchive(state, single), result == 0);
    EXPECT_EQ(single.All(), "archiver x \"C:\\MEDIUM\\Tavo.LZH\" \"C:\\Games\\Tavo\\\"\n");
    EXPECT_TRUE(fs::exists(Host("C:\\MEDIUM\\Tavo.LZH"))) << "the medium's archive is never touched";

    WriteFile(TemporaryArchive(), "joined");
    engine::CopyText(state.ArchivePath, "C:\\WINDOWS\\TEMP\\TAVOTEMP.LZH");
    // With more than one volume the joined archive at ArchivePath is extracted, and it is removed
    // whatever the archiver returned.
    state.VolumeCount = 2;
    ScriptedScreen joined;
    joined.archiver = single.archiver;
    EXPECT_EQ(engine::ExtractArchive(state, joined), result == 0);
    EXPECT_FALSE(fs::exists(TemporaryArchive()));
  }
}

// --- the Start-menu group ----------------------------------------------------

TEST_F(InstallerTest, TheGroupFileIsWrittenAndTheConverterStarted) {
  // Beside the program, as a build leaves it, or in the folder of a medium's bundle.
  for (const char* place : {"grpconv", "setup-files/grpconv"}) {
    SCOPED_TRACE(place);
    InstallProgram();
    const std::string marker = prefix_ + "/converter-ran";
    fs::remove(marker);
    const std::string converter = Host("C:\\MEDIUM") + "/" + place;
    fs::create_directories(fs::path(converter).parent_path());
    // The script writes to a temporary name and renames it, so the marker appears only when
    // complete and the polling below never reads half a line.
    WriteFile(converter, "#!/bin/sh\necho \"$@\" > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'\n");
    // owner_all includes the execute bit, which the engine's program lookup requires.
    fs::permissions(converter, fs::perms::owner_all);
    ScriptedScreen user;
    engine::RegisterStartMenuGroup(state, user);
    EXPECT_EQ(user.All(), "");
    const std::string text = ReadFile(GroupFile());
    EXPECT_NE(text.find("Tavo"), std::string::npos) << text;
    EXPECT_NE(text.find("TAVOEXEC.EXE"), std::string::npos) << text;
    // The converter runs detached; it is waited for here, bounded.
    for (int i = 0; i < 300 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The converter receives the single argument -o.
    EXPECT_EQ(ReadFile(marker), "-o\n");
    fs::remove(converter);
  }
}

TEST_F(InstallerTest, EachStartMenuFailureIsSaidOnceAndLeavesNoPartialGroupFile) {
  // 3 + 120 + 1 + 120 = 244 characters; together with a 200-character package name the group text
  // passes the engine's limit.
  const std::string longTarget = "C:\\" + std::string(120, 'l') + "\\" + std::string(120, 'm');
  const struct {
    const char* name;
    std::function<void(InstallerTest&)> arrange;
    std::function<void(win32_testing::FaultyFileSystem&)> fault;
    const char* told;
  } cases[] = {
      {"no program", [](InstallerTest& t) { engine::CopyText(t.state.TargetDir, "C:\\Games\\Tavo"); }, nullptr,
       "TAVOEXEC.EXE"},
      {"text too long",
       [&](InstallerTest& t) {
         engine::CopyText(t.state.PackageName, std::string(200, 'p'));
         t.InstallProgram(longTarget);
       },
       nullptr, "長すぎ"},
      {"group file not creatable", [](InstallerTest& t) { t.InstallProgram(); },
       [](auto& f) { f.FailCall("open", "SETUP.INI", EACCES); }, "SETUP.INI"},
      {"short write", [](InstallerTest& t) { t.InstallProgram(); }, [](auto& f) { f.FillDiskAfter(20); },
       "最後まで書き込めません"},
      {"close fails", [](InstallerTest& t) { t.InstallProgram(); },
       [](auto& f) { f.FailCall("close", "SETUP.INI", EIO); }, "最後まで書き込めません"},
      {"converter not startable", [](InstallerTest& t) { t.InstallProgram(); }, nullptr, "grpconv -o"},
  };
  // No converter beside the program; the system's grpconv on the PATH, if there
  // is one, is never taken for it.
  for (const auto& c : cases) {
    // The cases share this fixture, so the group file and the state are reset each time.
    fs::remove(GroupFile());
    state = engine::InstallState();
    engine::CopyText(state.SourceDir, std::string(kMedium) + "\\");
    engine::CopyText(state.PackageName, "Tavo");
    c.arrange(*this);
    ScriptedScreen user;
    {
      win32_testing::FaultyFileSystem faults;
      if (c.fault) c.fault(faults);
      engine::RegisterStartMenuGroup(state, user);
    }
    // Exactly one line: the error, shown once, and nothing before or after it.
    ASSERT_EQ(user.shown.size(), 1u) << c.name << "\n" << user.All();
    EXPECT_NE(user.ErrorShown().find(c.told), std::string::npos) << c.name << "\n" << user.All();
    EXPECT_NE(user.ErrorShown().find("スタートメニュー"), std::string::npos) << c.name << "\n" << user.All();
    // Only the last case gets past writing the group file; its failure comes from starting the
    // converter.
    const bool groupFileWritten = std::string(c.name) == "converter not startable";
    EXPECT_EQ(fs::exists(GroupFile()), groupFileWritten) << c.name;
  }
}

TEST_F(InstallerTest, TheStartMenuStageRunsWhenTheBoxIsTickedAndTheInstallationStillCompletes) {
  screen.destination = "C:\\Games";
  screen.startMenu = true;
  engine::RunInstall(state, screen);
  // The scripted archiver extracted nothing: the entry has no program to start.
  EXPECT_NE(screen.All().find("status インストール中です...\nerror "), std::string::npos) << screen.All();
  EXPECT_NE(screen.All().find("TAVOEXEC.EXE"), std::string::npos) << screen.All();
  EXPECT_TRUE(screen.Saw("completion")) << screen.All();
}

}  // namespace
