// The texts of the menu files: value escaping, Exec quoting, the launcher and
// folder entries, the merged menu, and the stable names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "grpconv/desktop_entry.h"
#include "grpconv/desktop_value.h"
#include "grpconv/entry_names.h"
#include "grpconv/menu_file.h"

namespace grpconv {
namespace {

// An input and the exact text expected from it.
struct TextCase {
  std::string input;
  std::string expected;
};

// Only backslashes and blanks at the very start or end are escaped, the blanks as \s; inner
// blanks, non-ASCII UTF-8 and shell or field-code characters pass unchanged, and an empty value
// stays empty.
TEST(EscapeValue, EscapesBackslashesAndOuterBlanks) {
  const std::vector<TextCase> cases = {
      {"Tavolin", "Tavolin"},
      {"", ""},
      {"a\\b", "a\\\\b"},
      {" a b ", "\\sa b\\s"},
      {" ", "\\s"},
      {"ﾀｳﾞｫﾘﾝ", "ﾀｳﾞｫﾘﾝ"},
      {"表示ソフト", "表示ソフト"},
      {"100% = $x `y` \"z\" ;", "100% = $x `y` \"z\" ;"},
  };
  for (const TextCase& c : cases) {
    auto escaped = EscapeValue(c.input, "the value");
    ASSERT_TRUE(escaped) << escaped.error().reason;
    EXPECT_EQ(*escaped, c.expected) << c.input;
  }
}

// Newline, tab, an embedded NUL (kept by the three-byte string constructor) and DEL are refused,
// as are malformed UTF-8 sequences; the reason begins with the label passed as the second
// argument.
TEST(EscapeValue, RefusesControlCharactersAndInvalidUtf8) {
  const std::vector<TextCase> cases = {
      {"a\nb", "the value contains a control character"},
      {"a\tb", "the value contains a control character"},
      {std::string("a\0b", 3), "the value contains a control character"},
      {"a\x7f", "the value contains a control character"},
      {"\xC0\xB3", "the value is not valid UTF-8"},          // CP932, not UTF-8
      {"\xE3\x81", "the value is not valid UTF-8"},          // cut short
      {"\xED\xA0\x80", "the value is not valid UTF-8"},      // a surrogate
      {"\xF4\x90\x80\x80", "the value is not valid UTF-8"},  // above U+10FFFF
      {"\xC1\xBF", "the value is not valid UTF-8"},          // overlong
  };
  for (const TextCase& c : cases) {
    auto escaped = EscapeValue(c.input, "the value");
    ASSERT_FALSE(escaped) << c.input;
    EXPECT_EQ(escaped.error().reason, c.expected);
  }
}

TEST(QuoteExecArgument, QuotesReservedCharactersAndDoublesPercents) {
  struct Case {
    std::string argument;
    bool always;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"wine", false, "wine"},
      {"wine", true, "\"wine\""},
      {"", false, "\"\""},
      {"/opt/My Wine/wine", false, "\"/opt/My Wine/wine\""},
      {"--x=50%", false, "--x=50%%"},
      {"a\"b", false, "\"a\\\"b\""},
      {"a`b$c\\d", false, "\"a\\`b\\$c\\\\d\""},
      {"it's", false, "\"it's\""},
      {"100%", true, "\"100%%\""},
      {"表示", true, "\"表示\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteExecArgument(c.argument, c.always), c.expected) << c.argument;
  }
}

// Launcher words are quoted only as needed, each followed by a blank, while the program path is
// always quoted. A newline in the path makes the whole value fail.
TEST(ExecValue, QuotesTheProgramAlwaysAndEscapesTheWholeValue) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> launchers = {
      {{"wine"}, "wine "},
      {{"env", "WINEDEBUG=-all", "wine64"}, "env WINEDEBUG=-all wine64 "},
      {{"/opt/My Wine/bin/wine"}, "\"/opt/My Wine/bin/wine\" "},
  };
  for (const auto& [words, start] : launchers) {
    auto exec = ExecValue(words, "/home/u/Program Files/a\\b/TAVOEXEC.EXE");
    ASSERT_TRUE(exec) << exec.error().reason;
    // The backslash is escaped for the quoting, then again for the value.
    EXPECT_EQ(*exec, start + "\"/home/u/Program Files/a\\\\\\\\b/TAVOEXEC.EXE\"");
  }
  EXPECT_FALSE(ExecValue({"wine"}, "/a\nb"));
}

// The prefix travels through env as one quoted WINEPREFIX word because it holds a blank. TryExec
// names the launcher's first word unquoted, StartupWMClass is the program's file name in lower
// case, and each category ends with a semicolon.
TEST(RenderLauncher, WritesAnApplicationEntry) {
  LauncherEntry entry;
  entry.name = "表示ソフト";
  entry.prefix = "/home/u/.wine 2";
  entry.launcher = {"wine"};
  entry.program = "/games/Tavolin 2/TAVOEXEC.EXE";
  entry.workingFolder = "/games/Tavolin 2/data";
  entry.categories = {"X-Setup-Korvane", "X-Setup-Korvane-0123456789abcdef"};
  auto text = RenderLauncher(entry);
  ASSERT_TRUE(text) << text.error().reason;
  EXPECT_EQ(*text,
            "# Written by grpconv from SETUP.INI; converting again rewrites it.\n"
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=表示ソフト\n"
            "Exec=env \"WINEPREFIX=/home/u/.wine 2\" wine \"/games/Tavolin 2/TAVOEXEC.EXE\"\n"
            "TryExec=wine\n"
            "Path=/games/Tavolin 2/data\n"
            "StartupWMClass=tavoexec.exe\n"
            "Terminal=false\n"
            "Categories=X-Setup-Korvane;X-Setup-Korvane-0123456789abcdef;\n");

  // Without a working folder the program's own folder is the entry's; an icon
  // is named when the program has one.
  entry.workingFolder.clear();
  entry.icon = "setup-korvane-0123456789abcdef";
  // A blank in the launcher program and a percent in its argument: Exec quotes the first and
  // doubles the second, while TryExec keeps the raw path.
  entry.launcher = {"/opt/wine 9/bin/wine64", "--debug=50%"};
  text = RenderLauncher(entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Exec=env \"WINEPREFIX=/home/u/.wine 2\" \"/opt/wine 9/bin/wine64\" --debug=50%% "
                       "\"/games/Tavolin 2/TAVOEXEC.EXE\"\n"
                       "TryExec=/opt/wine 9/bin/wine64\n"
                       "Path=/games/Tavolin 2\n"
                       "StartupWMClass=tavoexec.exe\n"
                       "Icon=setup-korvane-0123456789abcdef\n"),
            std::string::npos)
      << *text;

  // One control character fails the whole entry, and the reason labels the value as the item name.
  entry.name = "bad\tname";
  text = RenderLauncher(entry);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().reason, "the item name contains a control character");
}

// A directory entry holds only Type and Name; a lone byte that is not UTF-8 is refused.
TEST(RenderDirectory, WritesADirectoryEntry) {
  auto text = RenderDirectory("ｹﾞｰﾑ");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "# Written by grpconv from SETUP.INI; converting again rewrites it.\n"
            "[Desktop Entry]\n"
            "Type=Directory\n"
            "Name=ｹﾞｰﾑ\n");
  EXPECT_FALSE(RenderDirectory("\xB9"));
}

// There is one nested Menu per level under Applications, each naming its .directory file, and only
// the innermost one holds the Include; names are XML-escaped for &, < and >.
TEST(RenderMenu, NestsTheLevelsAndIncludesTheCategoryInTheInnermost) {
  EXPECT_EQ(RenderMenu({"outer", "inner"}, "X-Cat"),
            "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
            "<!-- Written by grpconv from SETUP.INI; converting again rewrites it. -->\n"
            "<Menu>\n"
            "  <Name>Applications</Name>\n"
            "  <Menu>\n"
            "    <Name>outer</Name>\n"
            "    <Directory>outer.directory</Directory>\n"
            "    <Menu>\n"
            "      <Name>inner</Name>\n"
            "      <Directory>inner.directory</Directory>\n"
            "      <Include>\n"
            "        <Category>X-Cat</Category>\n"
            "      </Include>\n"
            "    </Menu>\n"
            "  </Menu>\n"
            "</Menu>\n");
  EXPECT_NE(RenderMenu({"a&b<c>"}, "d").find("<Name>a&amp;b&lt;c&gt;</Name>"), std::string::npos);
}

// True when the name holds only ASCII letters, digits and hyphens; an empty name also passes.
bool IsPlainName(const std::string& name) {
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

// Each kind gets its own prefix, every name is plain and at most 40 characters, and the name's
// length does not grow with the input's length.
TEST(EntryNames, AreStableAsciiAndKeepNamesApart) {
  const std::string group = "\xC0\xB3\xDE\xAB\xD8\xDD\\\xB9\xDE\xB0\xD1";
  // The names are part of what the user's menu holds: a new version of the
  // converter must derive the same ones, or a second conversion adds an entry.
  EXPECT_EQ(LevelId("\xC0\xB3\xDE\xAB\xD8\xDD"), LevelId("\xC0\xB3\xDE\xAB\xD8\xDD"));
  EXPECT_EQ(LevelId(group).rfind("setup-korvane-g", 0), 0u);
  EXPECT_EQ(MenuId(group).rfind("setup-korvane-m", 0), 0u);
  EXPECT_EQ(ItemId(group, "A").rfind("setup-korvane-", 0), 0u);
  EXPECT_EQ(GroupCategory(group).rfind("X-Setup-Korvane-", 0), 0u);
  const std::vector<std::string> names = {
      LevelId(group), LevelId("\xC0\xB3\xDE\xAB\xD8\xDD"), LevelId("\xB9\xDE\xB0\xD1"),
      MenuId(group), GroupCategory(group), ItemId(group, "A"), ItemId(group, "B"),
      ItemId("G", "A"), ItemId("GA", ""), ItemId("G", "A\x81"), LevelId("\x83\x5C")};
  std::set<std::string> distinct;
  for (const std::string& name : names) {
    EXPECT_TRUE(IsPlainName(name)) << name;
    EXPECT_LE(name.size(), 40u) << name;
    // Only the last 16 characters are compared, so names must differ there and not just in their
    // prefixes; near collisions such as ("G","A") against ("GA","") and a level against the same
    // bytes used as an item must stay apart.
    distinct.insert(name.substr(name.size() - 16));
  }
  EXPECT_EQ(distinct.size(), names.size());
  EXPECT_EQ(LevelId(std::string(5000, 'x')).size(), LevelId("x").size());
}

TEST(EntryNames, KeepTheirValuesAcrossVersions) {
  // 64-bit FNV-1a over a kind byte and the NUL-ended CP932 parts.
  const std::string group = "\xC0\xB3\xDE\xAB\xD8\xDD\\\xB9\xDE\xB0\xD1";
  // Each name is its prefix followed by 16 lowercase hex digits; the level and menu prefixes end
  // in a kind letter before them.
  EXPECT_EQ(LevelId("\xC0\xB3\xDE\xAB\xD8\xDD"), "setup-korvane-g8befd95d2f028884");
  EXPECT_EQ(LevelId(group), "setup-korvane-g9f37818e001752ec");
  EXPECT_EQ(MenuId(group), "setup-korvane-m07f0caf4fba374ff");
  EXPECT_EQ(GroupCategory(group), "X-Setup-Korvane-5a3c495d73cb5519");
  EXPECT_EQ(ItemId(group, "Tavolin"), "setup-korvane-299688377caa268c");
}

}  // namespace
}  // namespace grpconv
