/*
 * Answers a few Win32 calls from Qt: screen size from the primary screen, bringing a form forward,
 * and message boxes.
 */
#include "vcl/windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "internal/form_widget.h"
#include "internal/gui.h"
#include "internal/message_box.h"
#include "internal/qt_text.h"
#include "vcl/application.h"
#include "vcl/forms.h"

namespace vcl {

int GetSystemMetrics(int index) {
  // Only the screen width and height are known; any other index, or no primary screen, gives 0.
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  internal::EnsureGui();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  return index == SM_CXSCREEN ? screen->geometry().width() : screen->geometry().height();
}

BOOL SetForegroundWindow(HWND window) {
  TForm* form = FormFromHandle(window);
  if (form == nullptr) return FALSE;
  // A hidden form is not raised, but still becomes the application's active form. An unknown
  // handle returns FALSE.
  if (form->Visible()) {
    internal::BringToFront(internal::WidgetOf(*form));
  }
  Application->SetActiveForm(form);
  return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  // ShowMessageBox takes the caption before the text, the reverse of MessageBoxA's order.
  return internal::ShowMessageBox(owner, internal::ToQString(AnsiString(caption)),
                                  internal::ToQString(AnsiString(text)), flags);
}

}  // namespace vcl
