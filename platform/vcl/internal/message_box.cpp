/*
 * Shows a Win32-style message box with Qt: the low four bits of the flags choose the buttons, the
 * next four the icon, and the pressed button comes back as a Win32 ID.
 */
#include "internal/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "internal/gui.h"
#include "vcl/application.h"
#include "vcl/forms.h"
#include "vcl/windows.h"

namespace vcl::internal {
namespace {

QMessageBox::Icon IconOf(UINT flags) {
  // For example, MB_OK | MB_ICONSTOP gives Critical.
  switch (flags & 0xF0) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The focused default button shows its focus mark from the start, not only
// after a key has been pressed.
class MessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    setAttribute(Qt::WA_KeyboardFocusChange);
  }
};

struct Choice {
  QMessageBox::StandardButton button;
  int id;
};

std::vector<Choice> ChoicesOf(UINT flags) {
  // Any value not listed gives a single OK button.
  switch (flags & 0x0F) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

}  // namespace

QWidget* OwnerWidget(HWND owner) {
  TForm* form = FormFromHandle(owner);
  if (form == nullptr) form = Application->ActiveForm();
  QWidget* widget = form != nullptr ? WidgetOf(*form) : nullptr;
  // A hidden or missing owner gives a box without a parent rather than one tied to an invisible
  // window.
  if (widget == nullptr || !widget->isVisible()) return nullptr;
  return widget;
}

int ShowMessageBox(HWND owner, const QString& caption, const QString& text, UINT flags) {
  EnsureGui();
  const std::vector<Choice> choices = ChoicesOf(flags);
  // The first Cancel or No is the escape choice. MB_YESNO gives IDNO, and MB_OK, having neither,
  // falls back to IDOK.
  const auto cancel = std::find_if(choices.begin(), choices.end(),
                                   [](const Choice& c) { return c.id == IDCANCEL || c.id == IDNO; });
  // Closed without a button, or not shown at all once the application is ending:
  // the escape button's answer, as Win32 gives for a closed box.
  const int escapeAnswer = cancel != choices.end() ? cancel->id : choices.front().id;
  if (Application->Terminated()) return escapeAnswer;
  QMessageBox::StandardButtons buttons;
  for (const Choice& choice : choices) buttons |= choice.button;
  MessageBox box(IconOf(flags), caption, text, buttons, OwnerWidget(owner));
  box.setWindowModality(Qt::ApplicationModal);
  // The first choice is the default, so Enter picks OK or Yes.
  box.setDefaultButton(choices.front().button);
  box.setEscapeButton(cancel != choices.end() ? cancel->button : choices.front().button);
  const int pressed = box.exec();
  for (const Choice& choice : choices) {
    // exec returns the pressed StandardButton, which is matched back to its ID. Anything else
    // gives escapeAnswer.
    if (pressed == choice.button) return choice.id;
  }
  return escapeAnswer;
}

}  // namespace vcl::internal
