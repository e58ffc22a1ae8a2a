/*
 * Implements the engine's screen on the global forms. Form2 is the destination dialog, which
 * Announce labels, AskDestination shows modally and StartMenuWanted reads afterwards, and Form3 is
 * the modeless status window. Form4 and Form5 are made for each call, owned by the backdrop, and
 * released after their modal run. Errors go to a stop message box under the setup caption, and
 * RunArchiver calls Unlha with the backdrop as owner window.
 */
#include "forms/form_screen.h"

#include "engine/messages.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "unlha32/unlha32.h"
#include "vcl/application.h"
#include "vcl/exception.h"
#include "vcl/windows.h"
#include "win32/codepage.h"

void FormScreen::Announce(std::string_view packageName) {
  const std::string name(packageName);
  Form2->Label1->SetCaption(name + win32::Ansi(" をインストールします。"));
  Form2->Label3->SetCaption(win32::Ansi("※このパスの下に ") + name + win32::Ansi(" フォルダが作成されます。"));
  vcl::SetForegroundWindow(backdrop_.Handle());
}

std::optional<std::string> FormScreen::AskDestination(const std::string& proposal) {
  Form2->Edit1->SetText(proposal);
  // Any result but OK gives no path.
  if (Form2->ShowModal() != vcl::mrOk) return std::nullopt;
  return std::string(Form2->Edit1->Text().view());
}

bool FormScreen::StartMenuWanted() { return Form2->CheckBox1->Checked(); }

void FormScreen::ShowStatus(const std::string& text) {
  backdrop_.Update();
  Form3->Label1->SetCaption(text);
  Form3->Show();
  // Update paints the label at once rather than when events are next handled.
  Form3->Update();
}

void FormScreen::HideStatus() {
  backdrop_.SetFocus();
  Form3->Hide();
  vcl::SetForegroundWindow(backdrop_.Handle());
}

bool FormScreen::AskForVolume(const std::string& prompt) {
  Form5 = new TForm5(&backdrop_);
  Form5->Label1->SetCaption(prompt);
  const int answer = Form5->ShowModal();
  Form5->Release();
  // Any result but mrCancel counts as going on.
  return answer != vcl::mrCancel;
}

void FormScreen::ShowError(const std::string& text) {
  vcl::Application->MessageBox(text, engine::SetupCaption(), vcl::MB_OK | vcl::MB_ICONSTOP);
}

void FormScreen::ShowFault(const std::string& text) {
  const vcl::ERegistryException error{vcl::AnsiString(text)};
  vcl::Application->ShowException(&error);
}

int FormScreen::RunArchiver(const char* command) { return Unlha(backdrop_.Handle(), command, nullptr, 0); }

bool FormScreen::ProgramEnding() {
  // The waiting events (a signal to end among them, and the status window's
  // paints) are handled at most every 40 ms: often enough to end at once, too
  // rarely to slow the copying down.
  constexpr auto kEventInterval = std::chrono::milliseconds(40);
  const auto now = std::chrono::steady_clock::now();
  if (now - lastEvents_ >= kEventInterval) {
    vcl::Application->ProcessMessages();
    lastEvents_ = now;
  }
  // Terminated is read on each call; only the event handling is spaced, so calls 10 ms apart
  // handle events at 0 and 40 ms and skip 10, 20 and 30.
  return vcl::Application->Terminated();
}

void FormScreen::ShowCompletion() {
  Form4 = new TForm4(&backdrop_);
  Form4->ShowModal();
  Form4->Release();
}
