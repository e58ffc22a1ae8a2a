// From parsed groups to the set of menu files, in the process, with a prefix of
// its own.
#include "grpconv/conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "grpconv/entry_names.h"
#include "support/temp_home.h"
#include "win32/paths.h"
#include "win32/prefix.h"

namespace grpconv {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test a fresh prefix holding only C:\GAME\TAVOEXEC.EXE, so items that
// point at it resolve and items that point elsewhere fail.
class ConvertGroupsTest : public testing::Test {
 protected:
  // The order matters: the fresh prefix location is chosen first, the module's prefix state is
  // reset so EnsurePrefix creates the prefix there, and cached listings are dropped only after the
  // program file has been written.
  void SetUp() override {
    testing_support::UseFreshPrefix();
    win32::ResetPrefixForTesting();
    ASSERT_TRUE(win32::EnsurePrefix());
    auto folder = win32::ToHostPath("C:\\GAME");
    ASSERT_TRUE(folder);
    testing_support::WriteFile(*folder + "/TAVOEXEC.EXE", "MZ");
    win32::ForgetCachedListings();
  }

  // Builds an item that runs the one existing program from its own folder; line is the SETUP.INI
  // line that error reasons report.
  static GroupItem Item(const std::string& name, int line) {
    return GroupItem{name, "C:\\GAME\\TAVOEXEC.EXE", "C:\\GAME", line};
  }

  // The first three folders receive the .menu, .directory and .desktop files, as the expected
  // paths show.
  const XdgFolders folders_{"/m", "/d", "/a", "/i"};
};

// Expected order: every launcher, then one directory entry per level, with the shared parent A
// written only once, then one menu per group.
TEST_F(ConvertGroupsTest, WritesLaunchersFirstAndMenusLast) {
  GroupFile file;
  file.groups.push_back({"A\\B", {Item("One", 4), Item("Two", 5)}});
  file.groups.push_back({"A\\C", {}});  // a group without items still gets its menu
  auto files = ConvertGroups(file, folders_, "/p", "wine");
  ASSERT_TRUE(files) << files.error().reason;
  EXPECT_EQ(files->Paths(),
            (std::vector<std::string>{
                "/a/" + ItemId("A\\B", "One") + ".desktop",
                "/a/" + ItemId("A\\B", "Two") + ".desktop",
                "/d/" + LevelId("A") + ".directory",
                "/d/" + LevelId("A\\B") + ".directory",
                "/d/" + LevelId("A\\C") + ".directory",
                "/m/" + MenuId("A\\B") + ".menu",
                "/m/" + MenuId("A\\C") + ".menu",
            }));
}

// Both items have the same ItemId, so the result is one launcher, one directory entry and one
// menu: 3 paths.
TEST_F(ConvertGroupsTest, AnItemNamedTwiceIsOneLauncher) {
  GroupFile file;
  file.groups.push_back({"G", {Item("One", 4), Item("One", 5)}});
  auto files = ConvertGroups(file, folders_, "/p", "wine");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->Paths().size(), 3u);
}

// An empty launcher, or one made only of blanks or a tab, is refused with the same reason.
TEST_F(ConvertGroupsTest, NeedsALauncherCommand) {
  GroupFile file;
  file.groups.push_back({"G", {Item("One", 4)}});
  for (const char* launcher : {"", "  ", "\t"}) {
    auto files = ConvertGroups(file, folders_, "/p", launcher);
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error().reason, "the prefix's launcher file names no command");
  }
}

TEST_F(ConvertGroupsTest, NamesTheLineOfAFaultyItem) {
  GroupFile file;
  GroupItem missing = Item("One", 7);
  missing.program = "C:\\GAME\\NONE.EXE";
  file.groups.push_back({"G", {Item("Ok", 6), missing}});
  auto files = ConvertGroups(file, folders_, "/p", "wine");
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().reason.rfind("SETUP.INI line 7: the program \"C:\\GAME\\NONE.EXE\" (", 0), 0u)
      << files.error().reason;
}

}  // namespace
}  // namespace grpconv
