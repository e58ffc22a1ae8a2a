// The installation sequence: the description's checks, the destination, then the
// stages in order and the completion.
#include "engine/installer.h"

#include <span>

#include "engine/append_path.h"
#include "engine/messages.h"
#include "engine/setup_description.h"
#include "engine/text_buffer.h"
#include "win32/codepage.h"
#include "win32/kernel.h"
#include "win32/registry_text.h"

namespace engine {
namespace {

// An open registry key, closed when it goes.
class RegistryKey {
 public:
  RegistryKey(HKEY root, const char* path, bool create) {
    if (create) {
      DWORD disposition = 0;
      RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                      &disposition);
    } else {
      RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key_);
    }
  }
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  win32::Expected<std::string> Read(const std::string& name) const { return win32::ReadRegistryText(key_, name); }

 private:
  HKEY key_ = nullptr;
};

// Fills proposal with the folder proposed in the destination dialog: the one
// remembered for the product, or else the product's folder below the program
// files. False, after saying why, when a value is no string or is too long.
bool ProposeFolder(std::span<char> proposal, InstallerScreen& screen) {
  const win32::Expected<std::string> myPath =
      RegistryKey(HKEY_CURRENT_USER, "Software\\Korvane\\Tavolin", true).Read("MyPath");
  // A registry value of the wrong type ends the installation, reported as the
  // class library reports it.
  if (!myPath) {
    screen.ShowFault(myPath.error().reason);
    return false;
  }
  if (!CopyText(proposal, *myPath)) {
    screen.ShowError(PathTooLongMessage(*myPath));
    return false;
  }
  if (proposal[0] != '\0') return true;
  const win32::Expected<std::string> programFiles =
      RegistryKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", false)
          .Read("ProgramFilesDir");
  if (!programFiles) {
    screen.ShowFault(programFiles.error().reason);
    return false;
  }
  if (!CopyText(proposal, *programFiles) || !AppendPath(proposal, "Korvane\\Tavolin")) {
    screen.ShowError(PathTooLongMessage(*programFiles + "\\Korvane\\Tavolin"));
    return false;
  }
  return true;
}

}  // namespace

void LoadSetupDescription(InstallState& state, std::string_view windowsPath) {
  const SetupDescription description = ReadSetupDescription(windowsPath);
  // The reader never gives more than 259 bytes, so the copy always fits.
  CopyText(state.PackageName, description.PackageName);
  state.VolumeCount = description.VolumeCount;
  state.CountText = description.CountText;
}

void RunInstallation(InstallState& state, InstallerScreen& screen) {
  screen.Announce(TextOf(state.PackageName));
  RunInstall(state, screen);
}

void RunInstall(InstallState& state, InstallerScreen& screen) {
  // A description that cannot be installed is refused before anything is asked
  // or written: a negative or out-of-range count, or a name that is no folder name.
  if (state.VolumeCount < 0) {
    const std::string count = state.CountText.empty() ? std::to_string(state.VolumeCount) : state.CountText;
    screen.ShowError(InvalidDescriptionMessage(InvalidCountDetail(count)));
    return;
  }
  if (state.PackageName[0] != '\0' && !IsUsablePackageName(TextOf(state.PackageName))) {
    screen.ShowError(InvalidDescriptionMessage(InvalidNameDetail()));
    return;
  }

  // The folder of the running program, with its separator: the archives lie there.
  char modulePath[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  if (length == 0 || length >= sizeof modulePath ||
      !CopyText(state.SourceDir, ExtractFilePath(std::string_view(modulePath, length)))) {
    screen.ShowError(PathTooLongMessage(std::string_view(modulePath, length)));
    return;
  }

  char proposal[MAX_PATH] = {};
  if (!ProposeFolder(proposal, screen)) return;

  const std::optional<std::string> installBase = screen.AskDestination(proposal);
  if (!installBase) return;
  if (!CopyText(state.TargetDir, *installBase) || !AppendPath(state.TargetDir, state.PackageName)) {
    screen.ShowError(PathTooLongMessage(*installBase + "\\" + std::string(TextOf(state.PackageName))));
    return;
  }

  if (state.VolumeCount != 0 && !JoinVolumes(state, screen)) return;
  if (!ExtractArchive(state, screen)) return;

  screen.ShowStatus(win32::Ansi("インストール中です..."));
  if (screen.StartMenuWanted()) RegisterStartMenuGroup(state, screen);
  screen.HideStatus();
  screen.ShowCompletion();
}

}  // namespace engine
