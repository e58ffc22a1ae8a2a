// Registering the Start-menu group through the group converter.
#include "engine/append_path.h"
#include "engine/installer.h"
#include "engine/messages.h"
#include "engine/stage_texts.h"
#include "engine/text_buffer.h"
#include "win32/codepage.h"
#include "win32/kernel.h"

namespace engine {
namespace {

// The converter's path, beside the program or in its bundle's folder; false when
// neither holds it or the path does not fit.
bool FindConverter(std::span<char> converter, std::string_view sourceDir) {
  for (const char* place : {"grpconv", "setup-files\\grpconv"}) {
    if (CopyText(converter, sourceDir) && AppendText(converter, place) &&
        FileExists(TextOf(converter))) {
      return true;
    }
  }
  return false;
}

}  // namespace

void RegisterStartMenuGroup(InstallState& state, InstallerScreen& screen) {
  // The user asked for the entry; each way it can fail is said once, and the
  // installation still completes.
  const auto fail = [&screen](const std::string& reason) { screen.ShowError(StartMenuMessage(reason)); };

  const std::string groupName = win32::Ansi("ﾀｳﾞｫﾘﾝ\\ｹﾞｰﾑ");

  char groupFile[MAX_PATH];
  const UINT windowsLength = GetWindowsDirectoryA(groupFile, sizeof groupFile);
  if (windowsLength == 0 || windowsLength >= sizeof groupFile || !AppendPath(groupFile, "SETUP.INI")) {
    return fail(GroupFileReason("SETUP.INI", "Windows フォルダのパスが長すぎます"));
  }

  char text[kGroupTextSize];
  if (!CopyText(text, TextOf(state.TargetDir)) || !AppendPath(text, "TAVOEXEC.EXE")) {
    return fail(GroupTextTooLongReason());
  }
  char shortPath[MAX_PATH];
  const DWORD shortLength = GetShortPathNameA(text, shortPath, sizeof shortPath);
  if (shortLength == 0 || shortLength >= sizeof shortPath) {
    // Without the program there is nothing the entry could start.
    return fail(ProgramMissingReason(TextOf(text)));
  }

  const int length = BuildGroupFileText(text, groupName, TextOf(state.PackageName), TextOf(shortPath),
                                        TextOf(state.TargetDir));
  if (length < 0) return fail(GroupTextTooLongReason());

  const HFILE file = _lcreat(groupFile, 0);
  if (file == HFILE_ERROR) return fail(GroupFileReason(groupFile, "ファイルを作成できません"));
  const UINT written = _lwrite(file, text, static_cast<UINT>(length));
  const bool closed = _lclose(file) == 0;
  if (written != static_cast<UINT>(length) || !closed) {
    // A partial group file would make the converter register something else.
    DeleteFileA(groupFile);
    return fail(GroupFileReason(groupFile, "ファイルを最後まで書き込めません"));
  }

  // The converter is ours: it lies beside this program, or in the folder of a
  // medium's self-contained bundle beside it. It is started by that path, never
  // looked for elsewhere: a program of the same name on the PATH (the system's
  // grpconv, which converts the user database) would start in its place and the
  // failure would pass for success.
  char converter[MAX_PATH];
  if (!FindConverter(converter, TextOf(state.SourceDir))) return fail(ConverterReason("grpconv -o"));
  const std::string command = "\"" + std::string(TextOf(converter)) + "\" -o";
  if (WinExec(command.c_str(), SW_HIDE) <= 31) fail(ConverterReason(command));
}

}  // namespace engine
