/*
 * Builds the text of .desktop and .directory files as Key=value lines after a shared comment
 * header. Every free-text value passes through EscapeValue or ExecValue, and the first value that
 * cannot be written is returned as the error.
 */
#include "grpconv/desktop_entry.h"

#include "grpconv/desktop_value.h"

namespace grpconv {
namespace {

constexpr std::string_view kHeader =
    "# Written by grpconv from SETUP.INI; converting again rewrites it.\n"
    "[Desktop Entry]\n";

}  // namespace

win32::Expected<std::string> RenderLauncher(const LauncherEntry& entry) {
  auto name = EscapeValue(entry.name, "the item name");
  if (!name) return name.error();
  std::vector<std::string> words;
  // With prefix /p and launcher {wine}, the words are env, WINEPREFIX=/p and wine, and ExecValue
  // then adds the program. An empty prefix leaves only the launcher words.
  if (!entry.prefix.empty()) words = {"env", "WINEPREFIX=" + entry.prefix};
  words.insert(words.end(), entry.launcher.begin(), entry.launcher.end());
  auto exec = ExecValue(words, entry.program);
  if (!exec) return exec.error();
  std::string text(kHeader);
  text += "Type=Application\n";
  text += "Name=" + *name + "\n";
  text += "Exec=" + *exec + "\n";
  // TryExec is written only when a launcher word exists, because the first launcher word is its
  // value.
  if (!entry.launcher.empty()) {
    auto tryExec = EscapeValue(entry.launcher.front(), "the launcher's command");
    if (!tryExec) return tryExec.error();
    text += "TryExec=" + *tryExec + "\n";
  }
  // The choice of folder in practice: a set workingFolder is used as given; /a.exe gives /;
  // /x/y/a.exe gives /x/y; a program with no slash gives nothing, and then no Path line is
  // written.
  const std::size_t slash = entry.program.rfind('/');
  const std::string folder = !entry.workingFolder.empty() ? entry.workingFolder
                             : slash == 0                ? std::string("/")
                             : slash != std::string::npos ? entry.program.substr(0, slash)
                                                          : std::string();
  if (!folder.empty()) {
    auto path = EscapeValue(folder, "the working folder");
    if (!path) return path.error();
    text += "Path=" + *path + "\n";
  }
  // For /x/Setup.EXE the class is setup.exe. Only ASCII A to Z are lowered, so other bytes of the
  // name stay as they are.
  std::string windowClass = entry.program.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : windowClass) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto wmClass = EscapeValue(windowClass, "the program's name");
  if (!wmClass) return wmClass.error();
  text += "StartupWMClass=" + *wmClass + "\n";
  if (!entry.icon.empty()) text += "Icon=" + entry.icon + "\n";
  text += "Terminal=false\n";
  text += "Categories=";
  // Each category ends with a semicolon, the last one too, so A and B are written as A;B;.
  for (const std::string& category : entry.categories) text += category + ";";
  text += "\n";
  return text;
}

win32::Expected<std::string> RenderDirectory(std::string_view name) {
  auto escaped = EscapeValue(name, "the group name");
  if (!escaped) return escaped.error();
  std::string text(kHeader);
  text += "Type=Directory\n";
  text += "Name=" + *escaped + "\n";
  return text;
}

}  // namespace grpconv
