// The installation sequence and its stages, on the installer's state and a screen.
//
// Each stage reports its own failures on the screen and says whether the
// installation goes on; nothing here knows a form or a window. The program's
// screen is the backdrop form with its dialogs (forms/); the tests script one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// What the installation knows, in the fixed sizes the stages' texts are built for.
struct InstallState {
  char SourceDir[260] = {};    // the running program's folder, ending with "\"
  char TargetDir[260] = {};    // the chosen folder joined with PackageName
  char PackageName[260] = {};  // line 1 of "Setup.dat"
  char ArchivePath[260] = {};  // the archive handed to the archiver
  std::int32_t VolumeCount = 0;  // 0: one archive; n: n volumes
  std::string CountText;         // the count as "Setup.dat" writes it, for messages
};

// Everything the installation shows or asks. Texts are CP932.
class InstallerScreen {
 public:
  virtual ~InstallerScreen() = default;

  // Names the package in the destination dialog and brings the screen forward.
  virtual void Announce(std::string_view packageName) = 0;
  // The destination dialog, proposing a folder: the folder confirmed, or nothing
  // when the user cancelled.
  virtual std::optional<std::string> AskDestination(const std::string& proposal) = 0;
  // Whether the destination dialog's Start-menu box was ticked.
  virtual bool StartMenuWanted() = 0;
  // The status line shown during a stretch of work, and its end.
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void HideStatus() = 0;
  // Asks for a missing volume with prompt: true for OK, false for cancel.
  virtual bool AskForVolume(const std::string& prompt) = 0;
  // The installer's own failure box.
  virtual void ShowError(const std::string& text) = 0;
  // A failure the class library reports in its own way (the registry's wrong type).
  virtual void ShowFault(const std::string& text) = 0;
  // Hands the command to the archiver, which shows its own progress and failures
  // over the screen; its result, 0 on success.
  virtual int RunArchiver(const char* command) = 0;
  // The completion dialog.
  virtual void ShowCompletion() = 0;
  // Whether the program has been told to end (the session ends, Ctrl+C): long
  // work then stops as on a cancel and removes what it made. Asked often during
  // such work, so that the screen can see to what waits for it now and then.
  virtual bool ProgramEnding() = 0;
};

// Takes the package name and count from the description at windowsPath.
void LoadSetupDescription(InstallState& state, std::string_view windowsPath);

// The whole installation: announces the package, then runs it.
void RunInstallation(InstallState& state, InstallerScreen& screen);

// The stages, in order. RunInstall refuses a description that cannot be installed,
// asks for the destination and runs the others.
void RunInstall(InstallState& state, InstallerScreen& screen);
bool JoinVolumes(InstallState& state, InstallerScreen& screen);
bool ExtractArchive(InstallState& state, InstallerScreen& screen);
void RegisterStartMenuGroup(InstallState& state, InstallerScreen& screen);

}  // namespace engine
