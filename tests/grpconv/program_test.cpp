// The grpconv program itself, run as the installer runs it: SETUP.INI in the
// prefix's Windows directory, "grpconv -o", and the menu files it leaves in the
// XDG folders, checked with desktop-file-validate and xmllint.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/temp_home.h"
#include "win32/codepage.h"
#include "win32/kernel.h"
#include "win32/paths.h"
#include "win32/prefix.h"

namespace grpconv_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// "ﾀｳﾞｫﾘﾝ\ｹﾞｰﾑ" as the installer writes it: single-byte katakana of CP932.
const std::string kGroupName = "\xC0\xB3\xDE\xAB\xD8\xDD\\\xB9\xDE\xB0\xD1";

// The file the installer writes, byte for byte.
std::string SetupIni(const std::string& itemName, const std::string& program,
                     const std::string& folder, const std::string& group = kGroupName) {
  // Builds four CRLF lines: the group list, its one key naming the group, the group's section and
  // one item. The item has a quoted name, a quoted program, three empty fields and a quoted
  // working folder. The item is therefore the fourth line of the file, which the error messages
  // below cite.
  return "[progman.groups]\r\ngroupX=" + group + "\r\n[groupX]\r\n\"" + itemName + "\",\"" +
         program + "\",,,,\"" + folder + "\"\r\n";
}

using Entry = std::map<std::string, std::string>;

// The keys of the [Desktop Entry] group, with their raw values.
Entry ReadEntry(const std::string& path) {
  Entry entry;
  // Set on the "[Desktop Entry]" header and cleared by any other header, so keys of later groups
  // such as actions are never taken.
  bool inGroup = false;
  for (const std::string& line : Lines(ReadFile(path))) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    // Lines without '=' are skipped. A key that repeats keeps its last value.
    if (inGroup && equals != std::string::npos) entry[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return entry;
}

// A string value as a reader sees it.
std::string Unescape(const std::string& value) {
  // Undoes value escaping: "\s", "\n", "\t" and "\r" become their characters, and any other
  // escaped character stands for itself. For example "a\sb\\c" gives "a b\c".
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char next = value[++i];
    text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return text;
}

// The arguments of an Exec value, unquoted as a launcher does it.
std::vector<std::string> ExecArguments(const std::string& value) {
  // Two levels are undone in order: first the value escaping of the desktop file, then the quoting
  // of the Exec line itself.
  const std::string line = Unescape(value);
  std::vector<std::string> arguments;
  std::string current;
  bool inQuotes = false;
  bool started = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // "%%" is checked before quoting, so it gives one '%' both inside and outside quotes. It also
    // starts an argument, so "%%" alone is an argument.
    if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
      current += '%';
      ++i;
      started = true;
    } else if (inQuotes) {
      // Inside quotes a backslash escapes only '"', '`', '$' and '\'. Before any other character
      // it is kept literally.
      if (c == '\\' && i + 1 < line.size() && std::string("\"`$\\").find(line[i + 1]) != std::string::npos) {
        current += line[++i];
      } else if (c == '"') {
        inQuotes = false;
      } else {
        current += c;
      }
    } else if (c == ' ') {
      // Runs of blanks give no empty arguments, because started is false after the first blank.
      if (started) arguments.push_back(current);
      current.clear();
      started = false;
    } else if (c == '"') {
      // An opening quote starts the argument, so '""' yields one empty argument. For example '"a
      // b" c' gives {"a b", "c"}.
      inQuotes = started = true;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) arguments.push_back(current);
  return arguments;
}

std::string Tool(const std::string& name) {
  // A missing tool records a non-fatal failure and returns the empty path, so the test goes on and
  // fails again at the run.
  const std::string path = FindInPath(name);
  if (path.empty()) ADD_FAILURE() << name << " is not installed";
  return path;
}

// desktop-file-validate's verdict: empty when the file has no error and no
// warning. Hints are not faults: the one it always gives (our category is no
// registered main category) is what keeps the entries out of the desktop's own
// menus.
std::string ValidationFaults(const std::string& path) {
  const ProgramResult result = RunProgram(Tool("desktop-file-validate"), {path});
  std::string faults;
  // Output and error streams are judged together. A line is dropped if "hint:" appears anywhere in
  // it.
  for (const std::string& line : Lines(result.out + result.err)) {
    if (line.find("hint:") == std::string::npos) faults += line + "\n";
  }
  // A nonzero exit counts even when every printed line was a hint.
  if (result.exitStatus != 0) faults += "exit status " + std::to_string(result.exitStatus);
  return faults;
}

std::string XPath(const std::string& menu, const std::string& expression) {
  const ProgramResult result =
      RunProgram(Tool("xmllint"), {"--nonet", "--xpath", "string(" + expression + ")", menu});
  EXPECT_EQ(result.exitStatus, 0) << expression << "\n" << result.err;
  std::string value = result.out;
  // xmllint ends its output with a newline. It is removed so that results compare with bare
  // strings.
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Members are public so that the table of failures below can arrange them.
class GrpconvTest : public testing::Test {
 public:
  void SetUp() override {
    // A fresh prefix must come before ResetPrefixForTesting, so that prefix state cached by an
    // earlier test is dropped. EnsurePrefix then builds the Windows folders in the new prefix.
    prefix_ = testing_support::UseFreshPrefix();
    win32::ResetPrefixForTesting();
    ASSERT_TRUE(win32::EnsurePrefix());
    xdg_ = testing_support::MakeTempDir("xdg");
    // Each test gets its own XDG folders, so grpconv never writes into the real home. The last
    // argument 1 overwrites any earlier value.
    setenv("XDG_CONFIG_HOME", (xdg_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (xdg_ + "/data").c_str(), 1);
  }

  static std::string HostPath(const std::string& windowsPath) {
    // Maps a Windows path into the prefix. On failure it records the reason and returns an empty
    // string.
    auto host = win32::ToHostPath(windowsPath);
    EXPECT_TRUE(host) << host.error().reason;
    return host ? *host : std::string();
  }

  // What the archive leaves in the destination: TAVOEXEC.EXE. Returns the short
  // form of its path, as the installer puts it into SETUP.INI.
  static std::string Install(const std::string& targetDir) {
    const std::string folder = HostPath(targetDir);
    // The installed program is only a two-byte stub. The converter is expected to need the file to
    // exist, but never to run it.
    fs::create_directories(folder);
    WriteFile(folder + "/TAVOEXEC.EXE", "MZ");
    // Cached folder listings would hide the new file from the short-name lookup below.
    win32::ForgetCachedListings();
    const std::string program = targetDir + "\\TAVOEXEC.EXE";
    char shortPath[MAX_PATH] = {};
    // Returns 0 on failure. When the buffer is too small it returns the size needed, which is at
    // least the buffer size; the two checks below cover both cases.
    const DWORD length = GetShortPathNameA(program.c_str(), shortPath, sizeof shortPath);
    EXPECT_GT(length, 0u) << program;
    EXPECT_LT(length, sizeof shortPath);
    return shortPath;
  }

  // SETUP.INI lives in the prefix's Windows folder, where the installer leaves it.
  std::string SetupIniHostPath() const { return HostPath("C:\\WINDOWS\\SETUP.INI"); }
  void WriteSetupIni(const std::string& bytes) const { WriteFile(SetupIniHostPath(), bytes); }

  static ProgramResult Grpconv(const std::vector<std::string>& arguments = {"-o"}) {
    // Runs the built binary with "-o" by default, as the installer calls it.
    return RunProgram(testing_support::BinaryDir() + "/grpconv", arguments);
  }

  // The files below the XDG folders, relative to them.
  std::vector<std::string> OutputFiles() const {
    std::vector<std::string> files;
    // Before any conversion the XDG folder may be missing; that counts as no output rather than an
    // error.
    if (!fs::exists(xdg_)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(xdg_)) {
      // Only files count, so empty folders left behind do not change results. The sort makes lists
      // and maps comparable across runs.
      if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), xdg_).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::map<std::string, std::string> OutputContents() const {
    std::map<std::string, std::string> contents;
    // The whole output, keyed by relative path, lets a test compare two runs byte for byte.
    for (const std::string& file : OutputFiles()) contents[file] = ReadFile(xdg_ + "/" + file);
    return contents;
  }

  std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) const {
    std::vector<std::string> files;
    for (const std::string& file : OutputFiles()) {
      // rfind at position 0 tests for a prefix. The appended '/' keeps a sibling folder with a
      // longer name from matching. The extension includes its dot.
      if (file.rfind(folder + "/", 0) == 0 && fs::path(file).extension() == extension) {
        files.push_back(xdg_ + "/" + file);
      }
    }
    return files;
  }
  // Launchers go to the user's applications folder. Menus go to the merge folder that menu readers
  // fold into their main applications menu.
  std::vector<std::string> Launchers() const { return FilesIn("data/applications", ".desktop"); }
  std::vector<std::string> Menus() const {
    return FilesIn("config/menus/applications-merged", ".menu");
  }

  std::string Directory(const std::string& id) const {
    // The id is the menu's Name. The entry file is that name plus ".directory", as the menu's
    // Directory element gives it.
    return xdg_ + "/data/desktop-directories/" + id + ".directory";
  }

  std::string prefix_;
  std::string xdg_;
};

void ExpectSuccess(const ProgramResult& result) {
  // Success also means silence: nothing on either stream.
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

struct InstallCase {
  // The title becomes the test's name, so it must be a valid identifier.
  const char* title;
  std::string installBase;  // the folder chosen in the destination dialog
  std::string packageName;  // line 1 of Setup.dat
  bool expectShortForm;     // the program's path changes in its 8.3 form
};

class InstalledPackageTest : public GrpconvTest, public testing::WithParamInterface<InstallCase> {};

TEST_P(InstalledPackageTest, GivesAValidMenuWhoseLauncherStartsTheInstalledProgram) {
  const InstallCase& c = GetParam();
  // The package is installed in a folder named after it below the chosen base, and the item is
  // named after it too.
  const std::string targetDir = c.installBase + "\\" + c.packageName;
  const std::string shortPath = Install(targetDir);
  if (c.expectShortForm) {
    EXPECT_NE(shortPath, targetDir + "\\TAVOEXEC.EXE");
    // A short form must differ from the long path and lose its blanks, which the installer relies
    // on when writing SETUP.INI.
    EXPECT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
  }
  const std::string setupIni = SetupIni(c.packageName, shortPath, targetDir);
  WriteSetupIni(setupIni);

  ExpectSuccess(Grpconv());

  // One launcher, one menu, a folder entry per level; nothing else.
  const std::vector<std::string> launchers = Launchers();
  const std::vector<std::string> menus = Menus();
  ASSERT_EQ(launchers.size(), 1u);
  ASSERT_EQ(menus.size(), 1u);
  // Four files: one launcher, one menu and two folder entries, for the two levels of kGroupName.
  EXPECT_EQ(OutputFiles().size(), 4u);
  for (const std::string& file : OutputFiles()) {
    EXPECT_EQ(fs::path(file).filename().string().rfind("setup-korvane-", 0), 0u) << file;
    // Menu files are XML rather than desktop entries, so xmllint checks them further down instead
    // of the validator.
    if (fs::path(file).extension() != ".menu") {
      EXPECT_EQ(ValidationFaults(xdg_ + "/" + file), "") << file << "\n" << ReadFile(xdg_ + "/" + file);
    }
  }

  // The launcher: its name, the program's real host file through the launcher,
  // the destination as its working folder, and our own categories only.
  const Entry entry = ReadEntry(launchers[0]);
  EXPECT_EQ(entry.at("Type"), "Application");
  EXPECT_EQ(Unescape(entry.at("Name")), *win32::Cp932ToUtf8(c.packageName));
  const std::vector<std::string> exec = ExecArguments(entry.at("Exec"));
  // Expected Exec shape: env, WINEPREFIX=<prefix>, wine, then the program's host path.
  ASSERT_EQ(exec.size(), 4u) << entry.at("Exec");
  EXPECT_EQ(exec[0], "env");
  EXPECT_EQ(exec[1], "WINEPREFIX=" + prefix_);
  EXPECT_EQ(exec[2], "wine");
  const std::string installed = HostPath(targetDir + "\\TAVOEXEC.EXE");
  EXPECT_TRUE(fs::equivalent(exec[3], installed)) << exec[3];
  // Equivalence alone would accept the 8.3 form or a symlinked path. The exact string must be the
  // canonical long host path.
  EXPECT_EQ(exec[3], fs::canonical(installed).string());
  EXPECT_EQ(entry.at("TryExec"), "wine");
  // The window class is the program's file name in lower case.
  EXPECT_EQ(entry.at("StartupWMClass"), "tavoexec.exe");
  EXPECT_EQ(entry.count("Icon"), 0u) << "a program without an icon resource gets no Icon line";
  // The working folder is the canonical host form of the destination, not the short path from
  // SETUP.INI.
  EXPECT_EQ(Unescape(entry.at("Path")), fs::canonical(HostPath(targetDir)).string());
  const std::string categories = entry.at("Categories");
  // Exactly two categories are expected: the fixed first one, then one naming the group.
  EXPECT_EQ(categories.rfind("X-Setup-Korvane;X-Setup-Korvane-", 0), 0u) << categories;
  EXPECT_EQ(categories.back(), ';');
  // The first category and its ';' take 16 characters, and the final ';' takes one more. For
  // "X-Setup-Korvane;X-Setup-Korvane-ab12;" (37 characters), substr(16, 20) gives
  // "X-Setup-Korvane-ab12".
  const std::string groupCategory = categories.substr(16, categories.size() - 17);

  // The menu: well formed, of the menu DTD, nesting "ﾀｳﾞｫﾘﾝ" then "ｹﾞｰﾑ", with
  // the launcher's category in the inner level.
  const std::string menu = menus[0];
  // The DOCTYPE line must begin the file exactly, without an XML declaration before it.
  EXPECT_EQ(ReadFile(menu).rfind("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n",
                                 0),
            0u);
  // --nonet keeps xmllint from fetching the DTD. This checks well-formedness only.
  const ProgramResult wellFormed = RunProgram(Tool("xmllint"), {"--noout", "--nonet", menu});
  EXPECT_EQ(wellFormed.exitStatus, 0) << wellFormed.err;
  EXPECT_EQ(XPath(menu, "/Menu/Name"), "Applications");
  // Exactly one outer and one inner level and nothing deeper. The outer level includes nothing
  // itself, so the item shows only in the inner level.
  EXPECT_EQ(XPath(menu, "count(/Menu/Menu)"), "1");
  EXPECT_EQ(XPath(menu, "count(/Menu/Menu/Menu)"), "1");
  EXPECT_EQ(XPath(menu, "count(/Menu/Menu/Menu/Menu)"), "0");
  EXPECT_EQ(XPath(menu, "count(/Menu/Menu/Include)"), "0");
  EXPECT_EQ(XPath(menu, "/Menu/Menu/Menu/Include/Category"), groupCategory);
  const std::string outer = XPath(menu, "/Menu/Menu/Name");
  const std::string inner = XPath(menu, "/Menu/Menu/Menu/Name");
  EXPECT_EQ(XPath(menu, "/Menu/Menu/Directory"), outer + ".directory");
  EXPECT_EQ(XPath(menu, "/Menu/Menu/Menu/Directory"), inner + ".directory");
  // Folder entries are written in UTF-8, decoded from the CP932 levels of the group name.
  const Entry outerEntry = ReadEntry(Directory(outer));
  const Entry innerEntry = ReadEntry(Directory(inner));
  EXPECT_EQ(outerEntry.at("Type"), "Directory");
  EXPECT_EQ(outerEntry.at("Name"), "ﾀｳﾞｫﾘﾝ");
  EXPECT_EQ(innerEntry.at("Type"), "Directory");
  EXPECT_EQ(innerEntry.at("Name"), "ｹﾞｰﾑ");

  // The converter keeps SETUP.INI as it was.
  EXPECT_EQ(ReadFile(SetupIniHostPath()), setupIni);
}

// ShortNamesOnly already has 8.3 names, so its short form equals the long one. ReservedCharacters
// puts '%', '$', '`', an apostrophe and blanks through every escaping level.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledPackageTest,
    testing::Values(
        InstallCase{"BlanksInTheDestination", "C:\\Program Files\\Korvane\\Tavolin", "Tavolin Demo", true},
        InstallCase{"LongNames", "C:\\Games\\KorvaneCollection", "TavolinDeluxeEdition", true},
        // "表" and "ソ" end with the byte 0x5C, which is no separator there.
        InstallCase{"JapaneseNames", "C:\\Program Files\\" + win32::Ansi("表示ソフト"),
                    win32::Ansi("タヴォリン体験版"), true},
        InstallCase{"ShortNamesOnly", "C:\\KORVANE", "TAVO", false},
        // Characters that the Exec and value escaping must carry.
        InstallCase{"ReservedCharacters", "C:\\Games\\100% $pure `fun`", "It's Tavolin $2",
                    true}),
    [](const testing::TestParamInfo<InstallCase>& testInfo) { return std::string(testInfo.param.title); });

TEST_F(GrpconvTest, ConvertingAgainKeepsOneEntry) {
  // Running a second time over the same SETUP.INI must give the same bytes. File names and
  // contents therefore cannot depend on time or run order.
  const std::string targetDir = "C:\\Program Files\\Korvane\\Tavolin\\Tavolin Demo";
  WriteSetupIni(SetupIni("Tavolin Demo", Install(targetDir), targetDir));
  ExpectSuccess(Grpconv());
  const auto first = OutputContents();
  ExpectSuccess(Grpconv());
  EXPECT_EQ(OutputContents(), first);
  EXPECT_EQ(Launchers().size(), 1u);
  EXPECT_EQ(Menus().size(), 1u);

  // The same package installed elsewhere replaces its launcher.
  const std::string elsewhere = "C:\\Games\\Tavolin Demo";
  // Same package name, new destination: the launcher keeps its id and is overwritten instead of
  // joining a second one.
  WriteSetupIni(SetupIni("Tavolin Demo", Install(elsewhere), elsewhere));
  ExpectSuccess(Grpconv());
  ASSERT_EQ(Launchers().size(), 1u);
  EXPECT_EQ(ExecArguments(ReadEntry(Launchers()[0]).at("Exec")).back(),
            fs::canonical(HostPath(elsewhere + "\\TAVOEXEC.EXE")).string());
  // Still four files, as after the first run.
  EXPECT_EQ(OutputFiles().size(), first.size());
}

// Two packages of one group share the menu and both folder entries. Five files are expected: two
// launchers, one menu and two folder entries.
TEST_F(GrpconvTest, ASecondPackageInTheGroupJoinsTheSameMenu) {
  const std::string one = "C:\\Games\\Tavolin One";
  const std::string two = "C:\\Games\\Tavolin Two";
  WriteSetupIni(SetupIni("Tavolin One", Install(one), one));
  ExpectSuccess(Grpconv());
  const auto first = OutputContents();
  WriteSetupIni(SetupIni("Tavolin Two", Install(two), two));
  ExpectSuccess(Grpconv());
  ASSERT_EQ(Launchers().size(), 2u);
  ASSERT_EQ(Menus().size(), 1u);
  EXPECT_EQ(OutputFiles().size(), 5u);
  // The menu and folders are those of the first conversion; both launchers carry
  // the category its menu takes in.
  for (const auto& [file, content] : first) {
    // Only launchers may differ between the runs. The menu and folder entries from the first
    // conversion stay byte for byte.
    if (fs::path(file).extension() != ".desktop") {
      EXPECT_EQ(ReadFile(xdg_ + "/" + file), content);
    }
  }
  const std::string category = XPath(Menus()[0], "/Menu/Menu/Menu/Include/Category");
  for (const std::string& launcher : Launchers()) {
    // Surrounding the category with ';' matches it whole. Categories ends in ';', and the group
    // category is never first.
    EXPECT_NE(ReadEntry(launcher).at("Categories").find(";" + category + ";"), std::string::npos);
  }
}

TEST_F(GrpconvTest, AnotherGroupSharingTheOuterLevelSharesItsFolder) {
  const std::string one = "C:\\Games\\Tavolin";
  const std::string tools = "\xC0\xB3\xDE\xAB\xD8\xDD\\Tools";  // "ﾀｳﾞｫﾘﾝ\Tools"
  const std::string shortPath = Install(one);
  // A second "[progman.groups]" header adds groupY after the first item. Its item has only a name
  // and a program, so no working folder.
  WriteSetupIni(SetupIni("Tavolin", shortPath, one) + "[progman.groups]\r\ngroupY=" + tools +
                "\r\n[groupY]\r\n\"Editor\",\"" + shortPath + "\"\r\n");
  ExpectSuccess(Grpconv());
  // One menu per group, one launcher per item. There are three folder entries because the shared
  // outer level gets only one.
  ASSERT_EQ(Menus().size(), 2u);
  ASSERT_EQ(Launchers().size(), 2u);
  EXPECT_EQ(FilesIn("data/desktop-directories", ".directory").size(), 3u);
  // Equal outer names put both groups under one folder, while each inner level includes its own
  // category.
  EXPECT_EQ(XPath(Menus()[0], "/Menu/Menu/Name"), XPath(Menus()[1], "/Menu/Menu/Name"));
  EXPECT_NE(XPath(Menus()[0], "/Menu/Menu/Menu/Include/Category"),
            XPath(Menus()[1], "/Menu/Menu/Menu/Include/Category"));
  for (const std::string& launcher : Launchers()) {
    const Entry entry = ReadEntry(launcher);
    EXPECT_EQ(ValidationFaults(launcher), "");
    // The raw value serves here because "Editor" holds nothing to escape.
    if (entry.at("Name") == "Editor") {
      // No working folder given: the program's own folder.
      const std::string program = ExecArguments(entry.at("Exec")).back();
      // With no working folder in SETUP.INI, the program's own host folder is used.
      EXPECT_EQ(Unescape(entry.at("Path")), fs::path(program).parent_path().string());
    }
  }
}

// The applications menu as a real menu reader (pyxdg) builds it, one line per
// launcher, sorted; below a root menu with a Games menu that holds a system game,
// and a catch-all menu for what no other menu takes.
std::vector<std::string> MenuTree() {
  const std::string python = "/usr/bin/python3";
  // The one-element list {"no pyxdg"} tells the caller that the reader is missing.
  if (RunProgram(python, {"-c", "import xdg.Menu"}).exitStatus != 0) return {"no pyxdg"};
  const std::string system = testing_support::MakeTempDir("system");
  // The system menu has a Games menu fed by category and an "Other" menu that takes whatever no
  // other menu claims. Converted items must appear in neither.
  WriteFile(system + "/etc/menus/applications.menu",
            "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
            "<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/>"
            "<DefaultMergeDirs/>"
            "<Menu><Name>Games</Name><Include><Category>Game</Category></Include></Menu>"
            "<Menu><Name>Other</Name><OnlyUnallocated/><Include><All/></Include></Menu>"
            "</Menu>\n");
  WriteFile(system + "/share/applications/chess.desktop",
            "[Desktop Entry]\nType=Application\nName=Chess\nExec=chess\nCategories=Game;\n");
  // These variables stay set after the call, which matters when MenuTree runs twice in one test.
  setenv("XDG_CONFIG_DIRS", (system + "/etc").c_str(), 1);
  setenv("XDG_DATA_DIRS", (system + "/share").c_str(), 1);
  const ProgramResult result =
      RunProgram(python, {testing_support::SourceDir() + "/tests/grpconv/menu_tree.py"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::vector<std::string> lines = Lines(result.out);
  // Sorting makes the reader's walk order irrelevant. '/' and ASCII names sort before the UTF-8
  // katakana levels.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(GrpconvTest, AMenuReaderShowsEachItemOnceInItsGroupOnly) {
  // This first call doubles as the check that pyxdg is there.
  if (MenuTree() == std::vector<std::string>{"no pyxdg"}) {
    GTEST_SKIP() << "python3-xdg is not installed";
  }
  const std::string one = "C:\\Games\\Tavolin One";
  const std::string two = "C:\\Games\\Tavolin Two";
  const std::string tools = "\xC0\xB3\xDE\xAB\xD8\xDD\\Tools";  // "ﾀｳﾞｫﾘﾝ\Tools"
  WriteSetupIni(SetupIni("Tavolin One", Install(one), one));
  ExpectSuccess(Grpconv());
  // A second conversion must not add a second copy of the item to the tree.
  ExpectSuccess(Grpconv());
  const std::string idOne = fs::path(Launchers()[0]).filename().string();
  // No "Other" line appears: the launcher is claimed by its group menu, so the catch-all leaves it
  // out. Chess stays only in Games.
  EXPECT_EQ(MenuTree(), (std::vector<std::string>{"/Games: Chess chess.desktop",
                                                  "/ﾀｳﾞｫﾘﾝ/ｹﾞｰﾑ: Tavolin One " + idOne}));

  // A second package of the group, and one of another group that shares the
  // outer level, which appears once.
  const std::string shortTwo = Install(two);
  // Tavolin Two joins the katakana group, and Editor goes into the Tools group below the same
  // outer level.
  WriteSetupIni(SetupIni("Tavolin Two", shortTwo, two) + "[progman.groups]\r\ngroupY=" + tools +
                "\r\n[groupY]\r\n\"Editor\",\"" + shortTwo + "\"\r\n");
  ExpectSuccess(Grpconv());
  const std::vector<std::string> tree = MenuTree();
  ASSERT_EQ(tree.size(), 4u) << testing::PrintToString(tree);
  EXPECT_EQ(tree[0], "/Games: Chess chess.desktop");
  // Ids of the new launchers are not known in advance, so only their prefix is checked. "Tools"
  // sorts before the katakana inner level.
  EXPECT_EQ(tree[1].rfind("/ﾀｳﾞｫﾘﾝ/Tools: Editor setup-korvane-", 0), 0u) << tree[1];
  EXPECT_EQ(tree[2], "/ﾀｳﾞｫﾘﾝ/ｹﾞｰﾑ: Tavolin One " + idOne);
  EXPECT_EQ(tree[3].rfind("/ﾀｳﾞｫﾘﾝ/ｹﾞｰﾑ: Tavolin Two setup-korvane-", 0), 0u) << tree[3];
}

TEST_F(GrpconvTest, TheLauncherOfThePrefixStartsThePrograms) {
  const std::string targetDir = "C:\\Games\\Tavolin";
  WriteSetupIni(SetupIni("Tavolin", Install(targetDir), targetDir));
  // The prefix's launcher file gives the Windows runner: its first line is split like a command
  // line and every line after it is ignored. A quoted path with a blank, a double blank and '%'
  // test the splitting and the Exec escaping.
  WriteFile(prefix_ + "/launcher", "\"/opt/wine 9/bin/wine64\"  --debug=50%\nignored second line\n");
  ExpectSuccess(Grpconv());
  ASSERT_EQ(Launchers().size(), 1u);
  const std::vector<std::string> exec = ExecArguments(ReadEntry(Launchers()[0]).at("Exec"));
  // The launcher's words replace "wine" between the prefix setting and the program, giving five
  // arguments.
  EXPECT_EQ(exec, (std::vector<std::string>{"env", "WINEPREFIX=" + prefix_, "/opt/wine 9/bin/wine64", "--debug=50%",
                                            fs::canonical(HostPath(targetDir + "\\TAVOEXEC.EXE")).string()}));
  EXPECT_EQ(ValidationFaults(Launchers()[0]), "");
}

TEST_F(GrpconvTest, ReadsTheXdgDefaultsBelowHome) {
  const std::string targetDir = "C:\\Games\\Tavolin";
  WriteSetupIni(SetupIni("Tavolin", Install(targetDir), targetDir));
  const std::string home = testing_support::MakeTempDir("home");
  // Both XDG variables are unset, so grpconv must fall back to ~/.local/share and ~/.config below
  // the temporary home.
  const std::string savedHome = std::getenv("HOME");
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  const ProgramResult result = Grpconv();
  // HOME is put back right after the run, before any expectation can fail.
  setenv("HOME", savedHome.c_str(), 1);
  ExpectSuccess(result);
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home)) count += entry.is_regular_file();
  // The same four files as with explicit XDG folders.
  EXPECT_EQ(count, 4u);
  EXPECT_FALSE(fs::is_empty(home + "/.local/share/applications"));
  EXPECT_FALSE(fs::is_empty(home + "/.local/share/desktop-directories"));
  EXPECT_FALSE(fs::is_empty(home + "/.config/menus/applications-merged"));
}

TEST_F(GrpconvTest, WrongUseShowsTheUsage) {
  // No option, an unknown one, a repeated one, a bare "o" and "--help" all count as misuse.
  const std::vector<std::vector<std::string>> uses = {{}, {"-x"}, {"-o", "-o"}, {"o"}, {"--help"}};
  const std::string targetDir = "C:\\Games\\Tavolin";
  WriteSetupIni(SetupIni("Tavolin", Install(targetDir), targetDir));
  for (const auto& use : uses) {
    const ProgramResult result = Grpconv(use);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    // The usage must begin standard error; more lines may follow it.
    EXPECT_EQ(result.err.rfind("usage: grpconv -o\n", 0), 0u) << result.err;
  }
  // Misuse writes nothing, and the final run shows that "/o" is accepted like "-o".
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{});
  ExpectSuccess(Grpconv({"/o"}));
}

struct ErrorCase {
  const char* title;
  // Prepares the failure, given the fixture; the installed program and a valid
  // SETUP.INI for it are there before.
  std::function<void(GrpconvTest&, const std::string& shortPath)> arrange;
  // Matched as a substring, so a case needs only the distinctive part of the line.
  std::string message;  // a part of the one line on standard error
};

class GrpconvErrorTest : public GrpconvTest, public testing::WithParamInterface<ErrorCase> {};

const std::string kTarget = "C:\\Games\\Tavolin";

TEST_P(GrpconvErrorTest, FailsWithOneClearLineAndWritesNothing) {
  const std::string shortPath = Install(kTarget);
  WriteSetupIni(SetupIni("Tavolin", shortPath, kTarget));
  const std::string setupIniPath = SetupIniHostPath();
  // SETUP.INI is read only after arrange has run, since a case may rewrite it, remove it or make
  // it a folder.
  GetParam().arrange(*this, shortPath);
  const bool hadSetupIni = fs::is_regular_file(setupIniPath);
  const std::string setupIni = ReadFile(setupIniPath);

  const ProgramResult result = Grpconv();
  // Exit status 1 marks a failed conversion; misuse gives 2.
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(result.err.back(), '\n');
  EXPECT_EQ(lines[0].rfind("grpconv: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
  // A failure writes nothing into the XDG folders, not even a partial entry.
  EXPECT_EQ(OutputFiles(), std::vector<std::string>{});
  // The check runs only where SETUP.INI is still a regular file; the NoSetupIni and
  // SetupIniIsAFolder cases leave none.
  if (hadSetupIni) {
    EXPECT_EQ(ReadFile(setupIniPath), setupIni);
  }
}

// remove_all deletes a file or a whole folder, and does nothing when the path is missing.
void Remove(const std::string& path) { fs::remove_all(path); }

INSTANTIATE_TEST_SUITE_P(
    Cases, GrpconvErrorTest,
    testing::Values(
        ErrorCase{"NoSetupIni", [](GrpconvTest& test, const std::string&) { Remove(test.SetupIniHostPath()); },
                  "cannot read SETUP.INI (C:\\WINDOWS\\SETUP.INI at "},
        ErrorCase{"SetupIniIsAFolder",
                  [](GrpconvTest& test, const std::string&) {
                    Remove(test.SetupIniHostPath());
                    fs::create_directories(test.SetupIniHostPath());
                  },
                  "): not a file"},
        ErrorCase{"ItemWithoutProgram",
                  [](GrpconvTest& test, const std::string&) {
                    test.WriteSetupIni(SetupIni("Tavolin", "", kTarget));
                  },
                  "SETUP.INI line 4: an item without a program"},
        ErrorCase{"UnclosedQuote",
                  [](GrpconvTest& test, const std::string& shortPath) {
                    // The first field's quote closes after the comma, so text follows it and no
                    // comma comes before the program.
                    test.WriteSetupIni(
                        "[progman.groups]\r\ngroupX=G\r\n[groupX]\r\n\"Tavolin,\"" + shortPath + "\r\n");
                  },
                  "SETUP.INI line 4: text after the closing quote of field 1"},
        ErrorCase{"NoGroup",
                  [](GrpconvTest& test, const std::string&) {
                    // A group section exists, but no "[progman.groups]" names it.
                    test.WriteSetupIni("[groupX]\r\n\"A\",\"C:\\A.EXE\"\r\n");
                  },
                  "SETUP.INI names no group"},
        ErrorCase{"InvalidCp932InTheItemName",
                  [](GrpconvTest& test, const std::string& shortPath) {
                    // A CP932 lead byte followed by a blank is not a valid character pair, so the
                    // name cannot be decoded.
                    test.WriteSetupIni(SetupIni("Tavo\x81 lin", shortPath, kTarget));
                  },
                  "SETUP.INI line 4: the item name: "},
        ErrorCase{"AControlCharacterInTheItemName",
                  [](GrpconvTest& test, const std::string& shortPath) {
                    test.WriteSetupIni(SetupIni("Tavo\tlin", shortPath, kTarget));
                  },
                  "SETUP.INI line 4: the item name contains a control character"},
        ErrorCase{"InvalidCp932InTheProgramPath",
                  [](GrpconvTest& test, const std::string&) {
                    // The message shows the invalid byte as the escaped text "\x81" instead of
                    // writing it raw.
                    test.WriteSetupIni(SetupIni("Tavolin", kTarget + "\\TAVO\x81 .EXE", kTarget));
                  },
                  "SETUP.INI line 4: the program \"C:\\Games\\Tavolin\\TAVO\\x81 .EXE\" cannot be mapped: "},
        ErrorCase{"InvalidCp932InTheGroupName",
                  [](GrpconvTest& test, const std::string& shortPath) {
                    test.WriteSetupIni(SetupIni("Tavolin", shortPath, kTarget, "G\x81 \\H"));
                  },
                  "the group name \"G"},
        ErrorCase{"AnEmptyGroupLevel",
                  [](GrpconvTest& test, const std::string& shortPath) {
                    // Two backslashes in a row leave an empty level between them.
                    test.WriteSetupIni(SetupIni("Tavolin", shortPath, kTarget, "A\\\\B"));
                  },
                  "has an empty level"},
        ErrorCase{"ProgramNotInstalled",
                  [](GrpconvTest& test, const std::string&) {
                    Remove(test.HostPath(kTarget + "\\TAVOEXEC.EXE"));
                    // Without this the cached listing would still show the removed program.
                    win32::ForgetCachedListings();
                  },
                  "SETUP.INI line 4: the program \""},
        ErrorCase{"ProgramOnAnUnknownDrive",
                  [](GrpconvTest& test, const std::string&) {
                    test.WriteSetupIni(SetupIni("Tavolin", "Q:\\TAVOEXEC.EXE", kTarget));
                  },
                  "SETUP.INI line 4: the program \"Q:\\TAVOEXEC.EXE\" cannot be mapped: "},
        ErrorCase{"ProgramIsAFolder",
                  [](GrpconvTest& test, const std::string&) {
                    // The program path names the destination folder itself.
                    test.WriteSetupIni(SetupIni("Tavolin", kTarget, kTarget));
                  },
                  ") is not a file"},
        ErrorCase{"WorkingFolderMissing",
                  [](GrpconvTest& test, const std::string& shortPath) {
                    test.WriteSetupIni(SetupIni("Tavolin", shortPath, "C:\\Nowhere"));
                  },
                  "SETUP.INI line 4: the working folder \"C:\\Nowhere\""},
        ErrorCase{"WorkingFolderIsAFile",
                  [](GrpconvTest& test, const std::string& shortPath) {
                    // The working folder names the installed program file.
                    test.WriteSetupIni(SetupIni("Tavolin", shortPath, shortPath));
                  },
                  ") is not a folder"},
        ErrorCase{"UnwritableDataFolder",
                  [](GrpconvTest&, const std::string&) {
                    const std::string file = testing_support::MakeTempDir("xdg") + "/not-a-folder";
                    WriteFile(file, "");
                    // A regular file where a folder is needed makes creating the data folders
                    // fail. SetUp set both variables, so only this one is broken.
                    setenv("XDG_DATA_HOME", file.c_str(), 1);
                  },
                  "cannot create the folder "},
        ErrorCase{"UnwritableConfigFolder",
                  [](GrpconvTest&, const std::string&) {
                    const std::string file = testing_support::MakeTempDir("xdg") + "/not-a-folder";
                    WriteFile(file, "");
                    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
                  },
                  "cannot create the folder "},
        ErrorCase{"NoPrefix",
                  [](GrpconvTest&, const std::string&) {
                    // The prefix path lies inside a fresh, empty folder, so nothing exists at it.
                    setenv("SETUP_PREFIX", (testing_support::MakeTempDir("none") + "/prefix").c_str(), 1);
                  },
                  "there is no Windows prefix at "}),
    [](const testing::TestParamInfo<ErrorCase>& testInfo) { return std::string(testInfo.param.title); });

TEST_F(GrpconvTest, AFailedConversionKeepsTheEntriesOfAnEarlierOne) {
  const std::string targetDir = "C:\\Games\\Tavolin";
  const std::string shortPath = Install(targetDir);
  WriteSetupIni(SetupIni("Tavolin", shortPath, targetDir));
  ExpectSuccess(Grpconv());
  const auto before = OutputContents();
  // The appended group line has no '=' and breaks parsing. The failure must come before any write,
  // so the earlier entries stay byte for byte.
  WriteSetupIni(SetupIni("Tavolin", shortPath, targetDir) + "[progman.groups]\r\nbroken\r\n");
  EXPECT_EQ(Grpconv().exitStatus, 1);
  EXPECT_EQ(OutputContents(), before);
}

}  // namespace
}  // namespace grpconv_test
