/*
 * Implements the application object. It keeps track of the main, active and modal forms that TForm
 * reports to it, runs the Qt event loop, and destroys released forms from queued calls. Forms come
 * in through FormCreated and leave through FormDestroying, which removes them from every list so
 * that no stale pointer is left behind. Release requests are posted to a receiver that the Qt
 * application owns, and HandleRelease frees only forms that are still listed. Terminate cancels
 * the modal loops and open dialogs, and it quits the event loop only when Run is inside exec,
 * which gRunningLoop records.
 */
#include "vcl/application.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "internal/end_signals.h"
#include "internal/gui.h"
#include "internal/message_box.h"
#include "internal/qt_text.h"
#include "vcl/forms.h"
#include "vcl/windows.h"
#include "win32/codepage.h"

namespace vcl {
namespace {

// The program file's name without folder and extension, every letter after the
// first in lower case.
AnsiString TitleFromProgramFile() {
  char path[4096];
  // readlink writes no terminator, so its length is used directly. If the call fails with -1 or
  // gives nothing, the name falls back to "Setup".
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string name = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "Setup";
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // kept.
  name = name.substr(name.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  // The dot > 0 check keeps a name that starts with a dot whole. For example, "SETUP.EXE" becomes
  // "SETUP".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  auto cp932 = win32::Utf8ToCp932(name);
  // If the name cannot be converted to CP932, the UTF-8 bytes are used as they are.
  std::string title = cp932 ? *cp932 : name;
  for (std::size_t i = 0; i < title.size();) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (win32::IsCp932LeadByte(c)) {
      // Skipping both the lead byte and its trail byte keeps a trail byte in the ASCII range from
      // being lowered.
      i += 2;  // a double-byte character stays as it is
      continue;
    }
    // Only single-byte ASCII characters after the first one are lowered, so "SETUP" becomes
    // "Setup".
    if (i > 0 && c < 0x80) title[i] = static_cast<char>(std::tolower(c));
    ++i;
  }
  return AnsiString(title);
}

// The owner of the queued release requests: they go with the Qt application.
QObject* Receiver() {
  // The receiver is created on demand. When the Qt application deletes it, the pointer is reset to
  // null, so a later Qt application gets a new receiver.
  static QObject* receiver = nullptr;
  if (receiver == nullptr) {
    receiver = new QObject(qApp);
    QObject::connect(receiver, &QObject::destroyed, [] { receiver = nullptr; });
  }
  return receiver;
}

// This is true only while Run is inside QApplication::exec. Terminate uses it to decide whether
// there is a loop to quit.
bool gRunningLoop = false;

}  // namespace

void TIcon::LoadFromResourceName(HINSTANCE /*instance*/, const AnsiString& name) {
  name_ = name;
  // Without the Qt application, only the resource name is stored. With it, the icon is loaded from
  // the Qt resource path ":/" followed by the name.
  if (internal::GuiExists()) {
    QApplication::setWindowIcon(QIcon(":/" + QString::fromStdString(name.bytes())));
  }
}

TApplication::TApplication() : TComponent(nullptr), title_(TitleFromProgramFile()) {}

TApplication::~TApplication() {
  // Destroying windows during the process's exit, after Qt's own globals may be
  // gone, is not safe; DoneApplication does it in order. What is left is left.
  if (internal::GuiExists()) AbandonComponents();
}

void TApplication::Initialize() { internal::EnsureGui(); }

void TApplication::SetTitle(const AnsiString& title) { title_ = title; }

void TApplication::FormCreated(TForm* form) {
  // A form becomes the main form only while there is none. After the main form is destroyed, the
  // next form created takes its place.
  if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::FormDestroying(TForm* form) {
  // Every list is purged, so a queued release or a modal entry cannot refer to a destroyed form.
  pendingRelease_.erase(std::remove(pendingRelease_.begin(), pendingRelease_.end(), form),
                        pendingRelease_.end());
  modalForms_.erase(std::remove(modalForms_.begin(), modalForms_.end(), form), modalForms_.end());
  if (activeForm_ == form) activeForm_ = nullptr;
  if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::Run() {
  internal::EnsureGui();
  if (mainForm_ != nullptr) mainForm_->Show();
  // If Terminate came before Run, the loop is skipped, but queued events are still handled below.
  if (!terminated_) {
    gRunningLoop = true;
    QApplication::exec();
    gRunningLoop = false;
  }
  // What was queued when the application was told to end is still handled.
  ProcessMessages();
}

void TApplication::Terminate() {
  terminated_ = true;
  // The loop runs over a copy, so it is not disturbed if modalForms_ changes while a form is being
  // cancelled.
  for (TForm* form : std::vector<TForm*>(modalForms_)) form->SetModalResult(mrCancel);
  internal::CancelOpenDialogs();
  // Outside exec there is nothing to quit, and terminated_ keeps a later Run from entering the
  // loop.
  if (gRunningLoop) QCoreApplication::quit();
}

void TApplication::ClearTerminatedForTesting() {
  terminated_ = false;
  internal::RearmEndSignals();
}

void TApplication::ProcessMessages() {
  internal::EnsureGui();
  QCoreApplication::sendPostedEvents();
  QApplication::processEvents(QEventLoop::AllEvents);
  // processEvents does not carry out the deletions queued with deleteLater, so they are delivered
  // explicitly here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::SetActiveForm(TForm* form) {
  if (form == activeForm_) return;
  TForm* previous = activeForm_;
  activeForm_ = form;
  // The previous form is deactivated first. The check below then skips DoActivate if that
  // deactivation has already made a different form active.
  if (previous != nullptr) previous->DoDeactivate();
  if (form != nullptr && activeForm_ == form) form->DoActivate();
}

void TApplication::WindowSystemActivated(TForm* form) {
  // Only the modal form pushed last may become active.
  if (!modalForms_.empty() && modalForms_.back() != form) return;
  SetActiveForm(form);
}

void TApplication::PostRelease(TForm* form) {
  // Duplicate requests are ignored, so each form has at most one queued release.
  if (std::find(pendingRelease_.begin(), pendingRelease_.end(), form) != pendingRelease_.end()) {
    return;
  }
  pendingRelease_.push_back(form);
  // The call is queued on the receiver. If the receiver goes with the Qt application before the
  // call is delivered, the call is dropped.
  QMetaObject::invokeMethod(
      Receiver(), [this, form] { internal::Guarded([this, form] { HandleRelease(form); }); },
      Qt::QueuedConnection);
}

void TApplication::HandleRelease(TForm* form) {
  const auto found = std::find(pendingRelease_.begin(), pendingRelease_.end(), form);
  if (found == pendingRelease_.end()) return;  // destroyed meanwhile with its owner
  pendingRelease_.erase(found);
  Free(form);
}

void TApplication::PushModal(TForm* form) { modalForms_.push_back(form); }

void TApplication::PopModal(TForm* form) {
  // This removes every entry of the form, not only the topmost one.
  modalForms_.erase(std::remove(modalForms_.begin(), modalForms_.end(), form), modalForms_.end());
}

void TApplication::HandleException(TObject* /*sender*/) {
  try {
    // This rethrows the exception being handled. Outside a catch block, a bare throw calls
    // std::terminate.
    throw;
  } catch (const Exception& error) {
    ShowException(&error);
  } catch (const std::exception& error) {
    const Exception wrapped(AnsiString(error.what()));
    ShowException(&wrapped);
  } catch (...) {
    const Exception wrapped("Unknown error");
    ShowException(&wrapped);
  }
}

void TApplication::ShowException(const Exception* error) {
  const AnsiString text = error->Message() + ".";
  // Without a Qt application or a display, the error is printed as "title: text." on standard
  // error, and no GUI is created.
  if (!internal::GuiExists() && !internal::DisplayAvailable()) {
    std::fprintf(stderr, "%s: %s\n", win32::Cp932ForDisplay(title_.view()).c_str(),
                 win32::Cp932ForDisplay(text.view()).c_str());
    return;
  }
  MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags) {
  return internal::ShowMessageBox(nullptr, internal::ToQString(caption), internal::ToQString(text),
                                  flags);
}

namespace {
// This is a static instance, so Application is valid before main runs.
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

void DoneApplication() {
  // There is nothing to destroy when the Qt application was never created.
  if (!internal::GuiExists()) return;
  Application->DestroyComponents();
  // Release requests still queued point to forms that are gone now; the
  // receiver ignores them, and the Qt application goes with them.
  internal::DestroyGui();
}

}  // namespace vcl
