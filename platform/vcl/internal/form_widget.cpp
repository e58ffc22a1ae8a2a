#include "internal/form_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include "internal/gui.h"
#include "vcl/application.h"
#include "vcl/forms.h"

namespace vcl::internal {
namespace {

// The installer's windows offer no minimise function, and a hidden backdrop
// would leave nothing but the desktop. A window manager that minimises one anyway
// (with the rest of its group) gets them all back at once, the modal one in front.
void RestoreMinimizedWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || !window->isMinimized()) continue;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
  }
  QWidget* front = QApplication::activeModalWidget();
  if (front == nullptr && Application->ActiveForm() != nullptr) front = WidgetOf(*Application->ActiveForm());
  if (front != nullptr) BringToFront(front);
}

}  // namespace

void BringToFront(QWidget* window) {
  // The offscreen platform cannot stack windows and says so on every call.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    window->raise();
    // Owned windows stay in front of their owner, as on Windows, even where no
    // window manager keeps transient windows above their parent.
    for (QWidget* other : QApplication::topLevelWidgets()) {
      if (other != window && other->isVisible() && other->windowHandle() != nullptr &&
          other->windowHandle()->transientParent() == window->windowHandle()) {
        other->raise();
      }
    }
  }
  window->activateWindow();
}

FormWidget::FormWidget(TForm* form) : QWidget(nullptr, Qt::Window), form_(form) {}

bool FormWidget::HandleDialogKey(int key) { return form_ != nullptr && form_->HandleDialogKey(key); }

void FormWidget::paintEvent(QPaintEvent* /*event*/) {
  if (form_ == nullptr) return;
  QPainter painter(this);
  form_->Paint(&painter);
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // The form decides: a modal form ends its loop, the main form ends the
  // application, another form hides. Qt must not hide or destroy it on its own.
  event->ignore();
  if (form_ == nullptr) return;
  TForm* form = form_;
  Guarded([form] { form->HandleCloseRequest(); });
}

void FormWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && form_ != nullptr) {
    QTimer::singleShot(0, this, [] { RestoreMinimizedWindows(); });
    return;
  }
  if (event->type() != QEvent::ActivationChange || form_ == nullptr) return;
  // The window system activated this window (the user switched to it).
  if (isActiveWindow() && isVisible()) form_->ActivatedByWindowSystem();
}

}  // namespace vcl::internal
