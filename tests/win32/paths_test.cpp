/*
 * Tests the two-way mapping between Windows paths and host paths inside a fresh prefix. ToHostPath
 * resolves a drive letter through the prefix's dosdevices links, then matches each component
 * case-insensitively against the host folder; names that do not exist keep the spelling they were
 * typed with. ToWindowsPath picks the drive whose root holds a host path and converts names to
 * code page 932, and ShortPathName's 8.3 names must lead back to the same host file. The later
 * fixtures count folder listings and link lookups through FaultyFileSystem to show that listings
 * and the drive table are cached, and are read again only when an entry changes through the seam,
 * is noted, or when a folder's time moves.
 */
#include "win32/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "win32/codepage.h"
#include "win32/faulty_file_system.h"
#include "win32/filesystem.h"
#include "win32/fresh_prefix.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;
using win32::Ansi;
using win32::Expected;
using win32::ToHostPath;
using win32::ToWindowsPath;
using win32_testing::FreshPrefixTest;
using win32_testing::ScopedCurrentDirectory;

// Resolves symlinks and dot components so that expectations compare equal to ToHostPath's fully
// resolved results. For example, "C:\\" must give the real folder behind dosdevices/c:, not the
// link path. Throws if the path does not exist, so it is only used on folders already made.
std::string Canonical(const std::string& path) { return fs::canonical(path).string(); }

class PathsTest : public FreshPrefixTest {
 protected:
  // Builds drive C: content with mixed-case host names so that the cases can check
  // case-insensitive matching, and adds a D: drive whose root lies outside the prefix.
  void SetUp() override {
    // The base SetUp must run first, because it creates the prefix that DriveC() and prefix_ refer
    // to.
    FreshPrefixTest::SetUp();
    c_ = Canonical(DriveC());
    WriteFile(c_ + "/Korvane/Tavolin/Setup.dat", "x\n");
    WriteFile(c_ + "/Korvane/readme.txt", "r");
    // The host stores this name in UTF-8, while the Windows-side cases pass it in code page 932
    // through Ansi.
    WriteFile(c_ + "/" + "ソフト表示/能力.txt", "j");
    fs::create_directories(c_ + "/Program Files/Common Files");
    cdrom_ = Canonical(testing_support::MakeTempDir("cdrom"));
    WriteFile(cdrom_ + "/SETUP.DAT", "y\n");
    // The link is named with a lower-case letter, like c: in the prefix.
    // AnUpperCaseDriveLinkWorksToo covers the other case.
    fs::create_symlink(cdrom_, prefix_ + "/dosdevices/d:");
  }

  std::string c_;      // the host folder of drive C:
  std::string cdrom_;  // the host folder of the user-added drive D:
};

TEST_F(PathsTest, MapsWindowsPathsToHostPaths) {
  struct Case {
    std::string windows;
    std::string host;  // below drive C: unless it starts with "/"
  };
  // The cases show several rules. An existing lower-case entry wins over the typed case ("WIN.INI"
  // gives win.ini), while a missing last part keeps its typed spelling ("TAVOTEMP.LZH"). Doubled
  // separators collapse, and ".." is applied to the text before any lookup, so
  // "Missing\\..\\Korvane" works. ".." above the drive root stays at the root, so "/dosdevices"
  // here means c_/dosdevices. Trailing dots and spaces are dropped, and "~1" names find the long
  // name. Z: is the host root, so c_.substr(1) drops c_'s leading "/" to spell c_ under Z:.
  const Case kCases[] = {
      {"C:\\", ""},
      {"c:\\", ""},
      {"C:", ""},
      {"C:\\windows\\WIN.INI", "/windows/win.ini"},
      {"C:\\WINDOWS\\win.ini", "/windows/win.ini"},
      {"c:/Windows/Temp/", "/windows/temp"},
      {"C:\\WINDOWS\\TEMP\\TAVOTEMP.LZH", "/windows/temp/TAVOTEMP.LZH"},
      {"C:\\korvane\\TAVOLIN\\setup.DAT", "/Korvane/Tavolin/Setup.dat"},
      {"C:\\Korvane\\New Folder\\Sub\\file.txt", "/Korvane/New Folder/Sub/file.txt"},
      {"C:\\Korvane\\\\Tavolin", "/Korvane/Tavolin"},
      {"C:\\.\\Korvane\\.\\readme.txt", "/Korvane/readme.txt"},
      {"C:\\Korvane\\Tavolin\\..\\readme.txt", "/Korvane/readme.txt"},
      {"C:\\..\\..\\windows", "/windows"},
      {"C:\\Korvane\\..\\..\\..\\dosdevices", "/dosdevices"},
      {"C:\\Missing\\..\\Korvane", "/Korvane"},
      {"C:\\Korvane\\Trailing. . ", "/Korvane/Trailing"},
      {"C:\\PROGRA~1", "/Program Files"},
      {"C:\\progra~1\\COMMON~1", "/Program Files/Common Files"},
      {"C:\\" + Ansi("ソフト表示") + "\\" + Ansi("能力.TXT"), "/ソフト表示/能力.txt"},
      {"C:\\" + Ansi("ソ") + "\\" + Ansi("表"), "/ソ/表"},
      {"D:\\setup.dat", cdrom_ + "/SETUP.DAT"},
      {"d:\\", cdrom_},
      {"Z:\\", "/"},
      {"z:\\" + c_.substr(1) + "\\windows", c_ + "/windows"},
  };
  for (const Case& c : kCases) {
    Expected<std::string> host = ToHostPath(c.windows);
    // Cp932ForDisplay turns the code page bytes into something readable for the failure message.
    ASSERT_TRUE(host.ok()) << win32::Cp932ForDisplay(c.windows) << ": " << host.error().reason;
    // Derives the expected host path. A host starting with "/" is taken below c_ unless it already
    // starts with c_ or cdrom_ or is "/" itself, and an empty host means c_. For example,
    // "/windows/win.ini" becomes c_ + "/windows/win.ini", "/" for "Z:\\" stays "/", and cdrom_ +
    // "/SETUP.DAT" is used as it stands. Here rfind(x, 0) == 0 is a prefix test.
    const std::string expected = !c.host.empty() && c.host[0] == '/' && c.host.rfind(c_, 0) != 0 &&
                                         c.host.rfind(cdrom_, 0) != 0 && c.host != "/"
                                     ? c_ + c.host
                                     : (c.host.empty() ? c_ : c.host);
    EXPECT_EQ(expected, *host) << win32::Cp932ForDisplay(c.windows);
  }
}

TEST_F(PathsTest, MapsRelativePathsAgainstTheCurrentFolder) {
  // Relative Windows paths resolve against the process's host current directory, here c_/Korvane
  // on drive C:.
  ScopedCurrentDirectory cwd(c_ + "/Korvane");
  struct Case {
    std::string windows;
    std::string host;
  };
  // "..\\..\\..\\..\\windows" stops at the root of C:. "\\windows" and "/windows" mean the root of
  // the current folder's drive. "C:README.TXT" is relative to the current folder because it lies
  // on C:. "D:setup.dat" resolves at D:'s root, since the current folder is not on D:.
  const Case kCases[] = {
      {"readme.txt", c_ + "/Korvane/readme.txt"},
      {"TAVOLIN\\SETUP.DAT", c_ + "/Korvane/Tavolin/Setup.dat"},
      {".\\Tavolin", c_ + "/Korvane/Tavolin"},
      {"..\\windows", c_ + "/windows"},
      {"..\\..\\..\\..\\windows", c_ + "/windows"},
      {"\\windows\\WIN.INI", c_ + "/windows/win.ini"},
      {"/windows", c_ + "/windows"},
      {"C:README.TXT", c_ + "/Korvane/readme.txt"},
      {"D:setup.dat", cdrom_ + "/SETUP.DAT"},
      {"new.txt", c_ + "/Korvane/new.txt"},
  };
  for (const Case& c : kCases) {
    Expected<std::string> host = ToHostPath(c.windows);
    ASSERT_TRUE(host.ok()) << c.windows << ": " << host.error().reason;
    EXPECT_EQ(c.host, *host) << c.windows;
  }
}

// A current folder outside the C: and D: roots belongs to Z:. So "SETUP.DAT" is matched
// case-insensitively there, and "\\tmp" is the root of Z:, which is the host's /tmp.
TEST_F(PathsTest, RelativePathsOnDriveZ) {
  const std::string folder = Canonical(testing_support::MakeTempDir("z"));
  WriteFile(folder + "/Setup.dat", "z");
  ScopedCurrentDirectory cwd(folder);
  Expected<std::string> host = ToHostPath("SETUP.DAT");
  ASSERT_TRUE(host.ok()) << host.error().reason;
  EXPECT_EQ(folder + "/Setup.dat", *host);
  Expected<std::string> root = ToHostPath("\\tmp");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ("/tmp", *root);
}

// Removing the folder after changing into it leaves the process in a deleted directory. Plain
// names, drive-rooted paths and ".." paths all depend on it and fail with a reason naming the
// current folder, while the absolute "C:\\windows" still maps.
TEST_F(PathsTest, RelativePathsFailWhenTheCurrentFolderIsGone) {
  const std::string gone = testing_support::MakeTempDir("gone");
  ScopedCurrentDirectory cwd(gone);
  fs::remove(gone);
  for (const char* path : {"Setup.dat", "\\windows", "..\\x"}) {
    Expected<std::string> host = ToHostPath(path);
    ASSERT_FALSE(host.ok()) << path << " gave " << *host;
    EXPECT_NE(std::string::npos, host.error().reason.find("current folder")) << host.error().reason;
  }
  EXPECT_TRUE(ToHostPath("C:\\windows").ok());
}

TEST_F(PathsTest, RefusesPathsItCannotMap) {
  struct Case {
    std::string windows;
    const char* reasonPart;
  };
  // The failures are: empty input, UNC paths with either slash, drive letters with no link
  // (reported in upper case even when typed lower), byte sequences the reason names in \xNN form,
  // characters not allowed in Windows names, and "..." which leaves an empty component once its
  // trailing dots are dropped.
  const Case kCases[] = {
      {"", "empty"},
      {"\\\\server\\share\\file", "UNC"},
      {"//server/share", "UNC"},
      {"Q:\\foo", "no drive Q:"},
      {"q:foo", "no drive Q:"},
      {"C:\\bad\x80name", "\\x80"},
      {"C:\\bad\x81\x20name", "\\x81"},
      {"C:\\end\x83", "\\x83"},
      {"C:\\a:b", "character"},
      {"C:\\what?", "character"},
      {"C:\\tab\there", "character"},
      {"C:\\...\\x", "empty"},
  };
  for (const Case& c : kCases) {
    Expected<std::string> host = ToHostPath(c.windows);
    ASSERT_FALSE(host.ok()) << win32::Cp932ForDisplay(c.windows) << " gave " << *host;
    EXPECT_NE(std::string::npos, host.error().reason.find(c.reasonPart))
        << win32::Cp932ForDisplay(c.windows) << ": " << host.error().reason;
  }
}

// A link whose target is missing is reported as "not ready", unlike a letter that has no link at
// all.
TEST_F(PathsTest, ADriveWhoseTargetIsGoneIsNotReady) {
  fs::create_symlink(prefix_ + "/nowhere", prefix_ + "/dosdevices/e:");
  Expected<std::string> host = ToHostPath("E:\\x");
  ASSERT_FALSE(host.ok());
  EXPECT_NE(std::string::npos, host.error().reason.find("not ready")) << host.error().reason;
}

TEST_F(PathsTest, AnUpperCaseDriveLinkWorksToo) {
  fs::create_symlink(cdrom_, prefix_ + "/dosdevices/F:");
  Expected<std::string> host = ToHostPath("f:\\Setup.Dat");
  ASSERT_TRUE(host.ok()) << host.error().reason;
  EXPECT_EQ(cdrom_ + "/SETUP.DAT", *host);
}

// Shows that a trailing slash is dropped and that a path through the prefix's own c: link comes
// out as C:. Missing tails are kept as typed, and UTF-8 names become code page 932. Paths under
// cdrom_ map to D: rather than to Z:, and anything outside the drive roots is under Z:.
TEST_F(PathsTest, MapsHostPathsToWindowsPaths) {
  const std::string deeper = cdrom_ + "/sub";
  // D:\\sub must exist, so that it is mapped under D: as a real folder below the drive's root.
  fs::create_directories(deeper);
  struct Case {
    std::string host;
    std::string windows;
  };
  const Case kCases[] = {
      {c_, "C:\\"},
      {c_ + "/windows", "C:\\windows"},
      {c_ + "/windows/", "C:\\windows"},
      {prefix_ + "/dosdevices/c:/windows/win.ini", "C:\\windows\\win.ini"},
      {c_ + "/not/yet/there.txt", "C:\\not\\yet\\there.txt"},
      {c_ + "/ソフト表示/能力.txt", "C:\\" + Ansi("ソフト表示") + "\\" + Ansi("能力.txt")},
      {deeper, "D:\\sub"},
      {"/", "Z:\\"},
      {"/usr/bin", "Z:\\usr\\bin"},
  };
  for (const Case& c : kCases) {
    Expected<std::string> windows = ToWindowsPath(c.host);
    ASSERT_TRUE(windows.ok()) << c.host << ": " << windows.error().reason;
    EXPECT_EQ(c.windows, *windows) << c.host;
  }
}

TEST_F(PathsTest, RefusesHostNamesCp932CannotHold) {
  // Korean text and the euro sign have no code page 932 form, and the third name holds a byte
  // sequence that is not UTF-8. Each must fail with a reason naming code page 932.
  for (const std::string& name : std::vector<std::string>{"한국어", "euro€", "bad\xFFutf8"}) {
    Expected<std::string> windows = ToWindowsPath(c_ + "/" + name + "/x");
    EXPECT_FALSE(windows.ok()) << name;
    if (!windows) {
      EXPECT_NE(std::string::npos, windows.error().reason.find("code page 932"));
    }
  }
}

// The round trip gives back the same text only because each path here is spelled exactly as the
// host spells it. A different case would come back in the host's case.
TEST_F(PathsTest, WindowsPathsComeBack) {
  const std::vector<std::string> kPaths = {
      "C:\\windows\\win.ini", "C:\\Korvane\\Tavolin\\Setup.dat",
      "C:\\" + Ansi("ソフト表示") + "\\" + Ansi("能力.txt"), "D:\\SETUP.DAT"};
  for (const std::string& windows : kPaths) {
    Expected<std::string> host = ToHostPath(windows);
    ASSERT_TRUE(host.ok());
    Expected<std::string> back = ToWindowsPath(*host);
    ASSERT_TRUE(back.ok()) << back.error().reason;
    EXPECT_EQ(windows, *back);
  }
}

class ShortNamesTest : public PathsTest {};

// The cases show the short-name rules. A name that already fits 8.3 and is all upper or all lower
// case is kept. Otherwise the base takes its first six bytes of usable characters in upper case: +
// and ; become _, while spaces, dots and a leading dot are dropped. It then gets ~N, and the
// extension is the first three characters after the last dot. A double-byte character counts as
// two bytes, so "a" plus two such characters is five bytes, and a third would pass six. Half-width
// characters take one byte each.
TEST_F(ShortNamesTest, GivesDeterministicShortNamesThatResolveBack) {
  const std::string dir = c_ + "/Short";
  for (const char* name : {"longfilename.html", "longfilename2.html", "a+b;c.txt", "README.TXT",
                           "lower.txt", "two.dots.tar.gz", "My Documents", ".hidden",
                           "PROGRA~1", "Program Files", "ソフトウェア開発.text",
                           "aソフトウェア.txt", "ｾｯﾄｱｯﾌﾟﾌﾟﾛｸﾞﾗﾑ.ini", "x.ソフトウェア"}) {
    WriteFile(dir + "/" + name, "s");
  }
  struct Case {
    std::string longName;
    std::string shortName;
  };
  const Case kCases[] = {
      {"longfilename.html", "LONGFI~1.HTM"},
      {"longfilename2.html", "LONGFI~2.HTM"},
      {"a+b;c.txt", "A_B_C~1.TXT"},
      {"README.TXT", "README.TXT"},
      {"lower.txt", "lower.txt"},
      {"two.dots.tar.gz", "TWODOT~1.GZ"},
      {"My Documents", "MYDOCU~1"},
      {".hidden", "HIDDEN~1"},
      {"PROGRA~1", "PROGRA~1"},
      {"Program Files", "PROGRA~2"},
      {Ansi("ソフトウェア開発.text"), Ansi("ソフト~1.TEX")},
      {Ansi("aソフトウェア.txt"), Ansi("Aソフ~1.TXT")},
      {Ansi("ｾｯﾄｱｯﾌﾟﾌﾟﾛｸﾞﾗﾑ.ini"), Ansi("ｾｯﾄｱｯﾌ~1.INI")},
      {Ansi("x.ソフトウェア"), Ansi("X~1.ソ")},  // the extension ends with a 0x5C second byte
  };
  for (const Case& c : kCases) {
    const std::string longPath = "C:\\Short\\" + c.longName;
    Expected<std::string> shortPath = win32::ShortPathName(longPath);
    ASSERT_TRUE(shortPath.ok()) << win32::Cp932ForDisplay(longPath) << ": "
                                << shortPath.error().reason;
    EXPECT_EQ("C:\\Short\\" + c.shortName, *shortPath) << win32::Cp932ForDisplay(c.longName);
    // The short name must still be valid code page 932, so truncation never splits a double-byte
    // character.
    EXPECT_TRUE(win32::Cp932ToUtf8(*shortPath).ok());
    Expected<std::string> viaShort = ToHostPath(*shortPath);
    Expected<std::string> viaLong = ToHostPath(longPath);
    ASSERT_TRUE(viaShort.ok() && viaLong.ok());
    EXPECT_EQ(*viaLong, *viaShort) << win32::Cp932ForDisplay(*shortPath);
    // The same again gives the same name.
    EXPECT_EQ(*shortPath, *win32::ShortPathName(longPath));
  }
}

// Each component is matched case-insensitively on the host before it is shortened. "C:\\WINDOWS\\"
// keeps its trailing separator and comes back in the host's spelling, because "windows" already
// fits 8.3 in lower case.
TEST_F(ShortNamesTest, ShortensEveryComponent) {
  WriteFile(c_ + "/Program Files/Korvane Software/Tavolin Game.exe", "e");
  Expected<std::string> shortPath =
      win32::ShortPathName("c:\\program files\\korvane software\\tavolin game.exe");
  ASSERT_TRUE(shortPath.ok()) << shortPath.error().reason;
  EXPECT_EQ("C:\\PROGRA~1\\KORVAN~1\\TAVOLI~1.EXE", *shortPath);
  EXPECT_EQ("C:\\windows\\", *win32::ShortPathName("C:\\WINDOWS\\"));
  EXPECT_EQ(c_ + "/Program Files/Korvane Software/Tavolin Game.exe", *ToHostPath(*shortPath));
}

// Unlike ToHostPath, which accepts a missing last part, ShortPathName needs every component to
// exist, and a drive with no link also fails.
TEST_F(ShortNamesTest, MissingPathsHaveNoShortName) {
  EXPECT_FALSE(win32::ShortPathName("C:\\Program Files\\Nothing Here").ok());
  EXPECT_FALSE(win32::ShortPathName("Q:\\").ok());
}

// The folder also holds a name that is not UTF-8. It is skipped by both the lookup and the
// short-name numbering, so "Good File.txt" still gets ~1.
TEST_F(PathsTest, SkipsHostNamesThatAreNoUtf8) {
  const std::string dir = c_ + "/Mixed";
  WriteFile(dir + "/bad\xFF\xFE.txt", "b");
  WriteFile(dir + "/Good File.txt", "g");
  Expected<std::string> host = ToHostPath("C:\\Mixed\\GOOD FILE.TXT");
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(dir + "/Good File.txt", *host);
  Expected<std::string> shortPath = win32::ShortPathName("C:\\Mixed\\Good File.txt");
  ASSERT_TRUE(shortPath.ok()) << shortPath.error().reason;
  EXPECT_EQ("C:\\Mixed\\GOODFI~1.TXT", *shortPath);
}

class ListingCacheTest : public PathsTest {};

// Creates 500 files through the Fs() seam in a folder that already holds 20. The folder's listing
// may be scanned at most twice in all, and FaultyFileSystem counts the list calls independently.
TEST_F(ListingCacheTest, CreatingManyFilesReadsTheFolderOnce) {
  const std::string dir = c_ + "/Many";
  fs::create_directories(dir);
  for (int i = 0; i < 20; ++i) WriteFile(dir + "/old" + std::to_string(i) + ".txt", "o");
  // Drops listings cached by SetUp's writes, so that the scan count below starts from a cold
  // cache.
  win32::ForgetCachedListings();
  win32_testing::FaultyFileSystem counting;
  const std::size_t before = win32::ListingScanCount();
  for (int i = 0; i < 500; ++i) {
    const std::string name = "File" + std::to_string(i) + ".TXT";
    Expected<std::string> host = ToHostPath("C:\\MANY\\" + name);
    ASSERT_TRUE(host.ok());
    // O_EXCL proves that the mapped path did not exist yet. Creating through the seam also adds
    // the name to the cached listing, which the lower-case lookup below relies on.
    const int fd = win32::Fs().Open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << *host;
    win32::Fs().Close(fd);
    // The new file is found again in another spelling, from the cache.
    Expected<std::string> again = ToHostPath("c:\\many\\file" + std::to_string(i) + ".txt");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*host, *again);
  }
  EXPECT_LE(win32::ListingScanCount() - before, 2u);
  EXPECT_LE(counting.list_calls(), 2);
}

// A Rename or Unlink through Fs() updates the cached listing. After it, the old name no longer
// matches, so a lookup of it falls back to the typed spelling, for example "FIRST.TXT".
TEST_F(ListingCacheTest, RemovalsAndRenamesThroughTheSeamAreSeen) {
  const std::string dir = c_ + "/Moves";
  WriteFile(dir + "/First.txt", "1");
  EXPECT_EQ(dir + "/First.txt", *ToHostPath("C:\\Moves\\FIRST.TXT"));
  ASSERT_EQ(0, win32::Fs().Rename((dir + "/First.txt").c_str(), (dir + "/Second.txt").c_str()));
  EXPECT_EQ(dir + "/Second.txt", *ToHostPath("C:\\Moves\\SECOND.TXT"));
  EXPECT_EQ(dir + "/FIRST.TXT", *ToHostPath("C:\\Moves\\FIRST.TXT"));
  ASSERT_EQ(0, win32::Fs().Unlink((dir + "/Second.txt").c_str()));
  EXPECT_EQ(dir + "/SECOND.TXT", *ToHostPath("C:\\Moves\\SECOND.TXT"));
}

TEST_F(ListingCacheTest, ChangesBehindTheLayerAreSeenWhenNoted) {
  const std::string dir = c_ + "/Outside";
  WriteFile(dir + "/a.txt", "a");
  // b.txt does not exist yet, so the typed spelling is kept. This lookup also caches the folder's
  // listing.
  EXPECT_EQ(dir + "/B.TXT", *ToHostPath("C:\\Outside\\B.TXT"));
  // WriteFile bypasses the seam, so the cached listing lacks b.txt until NoteHostEntryChanged
  // reports it.
  WriteFile(dir + "/b.txt", "b");
  win32::NoteHostEntryChanged(dir + "/b.txt");
  EXPECT_EQ(dir + "/b.txt", *ToHostPath("C:\\Outside\\B.TXT"));
}

TEST_F(ListingCacheTest, AFolderChangedBehindTheLayerIsReadAgain) {
  const std::string dir = c_ + "/Behind";
  WriteFile(dir + "/a.txt", "a");
  // Caches the folder's listing before b.txt exists.
  EXPECT_EQ(dir + "/B.TXT", *ToHostPath("C:\\Behind\\B.TXT"));
  WriteFile(dir + "/b.txt", "b");
  // Another program's change moves the folder's time; set it apart explicitly so
  // that the test does not hang on the clock's granularity.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, dir.c_str(), times, 0));
  const std::size_t before = win32::ListingScanCount();
  EXPECT_EQ(dir + "/b.txt", *ToHostPath("C:\\Behind\\B.TXT"));
  // The moved folder time causes exactly one new scan of this folder.
  EXPECT_EQ(before + 1, win32::ListingScanCount());
}

// The drive links are read once and kept while the dosdevices folder and the
// drives' roots stay as they were.
class DriveTableTest : public PathsTest {
 protected:
  // Sets the dosdevices folder's time well back, as it is in any prefix made
  // before this run, so that the links read are kept from the first lookup on.
  void Settle() {
    // A fixed time long before any test run, so that a later change to the folder gives it a
    // different time.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (prefix_ + "/dosdevices").c_str(), times, 0));
  }
};

// Runs twice, once while the dosdevices folder's time is recent and once after Settle.
// ResetPrefixForTesting drops the cached drive table, so that each run reads the links afresh.
TEST_F(DriveTableTest, RepeatedLookupsFollowEachLinkOnce) {
  for (const bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled folder" : "just changed folder");
    win32::ResetPrefixForTesting();
    // EnsurePrefix comes before Settle, because making the prefix touches the dosdevices folder
    // and would move its time again.
    ASSERT_TRUE(win32::EnsurePrefix().ok());
    if (settled) Settle();
    win32_testing::FaultyFileSystem counting;
    // A link is followed (realpath) after a look at the entry itself; every
    // later lookup only checks that the link and the root still lead to the
    // same folder.
    for (const std::string name : {"/dosdevices/c:", "/dosdevices/d:", "/dosdevices"}) {
      counting.WatchCalls("lstat", name);
      counting.WatchCalls("list", name);
    }
    // Each pass maps both ways on both drives, 800 lookups per run. The counts below must not grow
    // with these lookups.
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(cdrom_ + "/SETUP.DAT", *ToHostPath("D:\\setup.dat"));
      ASSERT_EQ(c_ + "/windows", *ToHostPath("C:\\WINDOWS"));
      ASSERT_EQ("D:\\SETUP.DAT", *ToWindowsPath(cdrom_ + "/SETUP.DAT"));
      ASSERT_EQ("C:\\Korvane", *ToWindowsPath(c_ + "/Korvane"));
    }
    EXPECT_EQ(1, counting.CallsOn("lstat", "/dosdevices/c:"));
    EXPECT_EQ(1, counting.CallsOn("lstat", "/dosdevices/d:"));
    // The folder's names are listed again only while its time is too recent to
    // show a later change.
    if (settled) {
      EXPECT_EQ(1, counting.CallsOn("list", "/dosdevices"));
    }
  }
}

// Each case changes D: in another way: the link is replaced, renamed over atomically, removed, or
// its target folder is swapped for a link elsewhere. The change must be seen by the very next
// lookup. An empty root means D: should be gone.
TEST_F(DriveTableTest, AChangedLinkIsSeenAtTheNextLookup) {
  const std::string other = Canonical(testing_support::MakeTempDir("other"));
  const std::string d = prefix_ + "/dosdevices/d:";
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string root;  // where D: leads after the change; empty: there is no D:
  };
  const Case kCases[] = {
      {"link replaced", [&] { fs::remove(d); fs::create_symlink(other, d); }, other},
      {"link renamed over",
       [&] {
         fs::create_symlink(other, d + ".new");
         fs::rename(d + ".new", d);
       },
       other},
      {"link removed", [&] { fs::remove(d); }, ""},
      {"the link's folder replaced by a link elsewhere",
       [&] {
         fs::rename(cdrom_, cdrom_ + ".old");
         fs::create_symlink(other, cdrom_);
       },
       other},
  };
  for (const bool settled : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (settled ? ", settled folder" : ", just changed folder"));
      // Undoes the last case's swap of cdrom_ for a link, so that each case starts from D: leading
      // to the real cdrom_.
      if (fs::is_symlink(cdrom_)) {
        fs::remove(cdrom_);
        fs::rename(cdrom_ + ".old", cdrom_);
      }
      fs::remove(d);
      fs::create_symlink(cdrom_, d);
      if (settled) Settle();
      // Fills the drive table with the old D: before the change is made.
      ASSERT_EQ(cdrom_, *ToHostPath("D:\\"));
      ASSERT_EQ("D:\\", *ToWindowsPath(cdrom_));
      c.change();
      Expected<std::string> host = ToHostPath("D:\\");
      if (c.root.empty()) {
        ASSERT_FALSE(host.ok()) << *host;
        EXPECT_NE(std::string::npos, host.error().reason.find("there is no drive D:")) << host.error().reason;
        // Without D:, cdrom_ is reachable only through Z:, so its Windows path starts with 'Z'.
        EXPECT_EQ('Z', ToWindowsPath(cdrom_)->front());
      } else {
        ASSERT_TRUE(host.ok()) << host.error().reason;
        EXPECT_EQ(c.root, *host);
        EXPECT_EQ("D:\\", *ToWindowsPath(c.root));
      }
    }
  }
}

// The failed E: lookup must not be cached for good. Making the link moves the settled folder's
// time, so the next lookup sees the new letter.
TEST_F(DriveTableTest, ALinkAddedToASettledFolderIsSeen) {
  Settle();
  ASSERT_FALSE(ToHostPath("E:\\").ok());
  fs::create_symlink(cdrom_, prefix_ + "/dosdevices/e:");
  Expected<std::string> host = ToHostPath("e:\\setup.dat");
  ASSERT_TRUE(host.ok()) << host.error().reason;
  EXPECT_EQ(cdrom_ + "/SETUP.DAT", *host);
}

}  // namespace
