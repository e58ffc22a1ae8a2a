// The installer's screen made of the real forms: the backdrop TForm1 and the
// dialogs TForm2 .. TForm5.
#pragma once

#include <chrono>

#include "engine/installer.h"

class TForm1;

// Holds only a reference to the backdrop, so it must not outlive that form; the stage methods make
// one per call.
class FormScreen : public engine::InstallerScreen {
 public:
  explicit FormScreen(TForm1& backdrop) : backdrop_(backdrop) {}

  void Announce(std::string_view packageName) override;
  std::optional<std::string> AskDestination(const std::string& proposal) override;
  bool StartMenuWanted() override;
  void ShowStatus(const std::string& text) override;
  void HideStatus() override;
  bool AskForVolume(const std::string& prompt) override;
  void ShowError(const std::string& text) override;
  void ShowFault(const std::string& text) override;
  int RunArchiver(const char* command) override;
  void ShowCompletion() override;
  bool ProgramEnding() override;

 private:
  TForm1& backdrop_;
  // Starts at the clock's epoch, so the first ProgramEnding of a new screen handles events at
  // once.
  std::chrono::steady_clock::time_point lastEvents_;
};
