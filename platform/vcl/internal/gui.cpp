#include "internal/gui.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLibraryInfo>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "internal/dialog_keys.h"
#include "internal/end_signals.h"
#include "internal/message_box.h"
#include "vcl/application.h"
#include "vcl/exception.h"
#include "win32/codepage.h"
#include "win32/report.h"

#ifdef VCL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vcl::internal {
namespace {

QApplication*& TheApp() {
  static QApplication* app = nullptr;
  return app;
}

#ifdef VCL_HAVE_XCB
// The check's own connection to the X server. It stays open until Qt's connection
// is made: an X server whose last client leaves resets itself, and a connection
// that arrives during the reset is dropped, so closing the check first would leave
// Qt to meet a server that is just resetting.
xcb_connection_t*& HeldConnection() {
  static xcb_connection_t* connection = nullptr;
  return connection;
}

void ReleaseHeldConnection() {
  if (HeldConnection() == nullptr) return;
  xcb_disconnect(HeldConnection());
  HeldConnection() = nullptr;
}
#endif

bool XDisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
#ifdef VCL_HAVE_XCB
  if (HeldConnection() != nullptr) return true;
  // A server that is resetting because another program just left drops new
  // connections for a moment; a display that is there takes one soon after.
  for (int attempt = 0; attempt < 20; ++attempt) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
      HeldConnection() = connection;
      return true;
    }
    xcb_disconnect(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
#else
  return true;
#endif
}

bool WaylandUsable() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/";
  return QFile::exists(plugins + "libqwayland-generic.so") ||
         QFile::exists(plugins + "libqwayland-egl.so");
}

// Whether Qt will find a platform to open windows on. Qt itself ends the process
// with an abort when it finds none, which a user must never see.
bool PlatformUsable(std::string* why) {
  const char* requested = std::getenv("QT_QPA_PLATFORM");
  std::string list = requested != nullptr ? requested : "";
  if (list.empty()) {
    // Under Wayland a client cannot place its own windows; through XWayland the
    // backdrop's and the dialogs' geometry stays exact.
    if (XDisplayReachable()) {
      qputenv("QT_QPA_PLATFORM", "xcb");
      return true;
    }
    if (WaylandUsable()) return true;
    *why = "no display is available (DISPLAY and WAYLAND_DISPLAY name none that can be opened)";
    return false;
  }
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (name == "xcb") {
      if (XDisplayReachable()) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (WaylandUsable()) return true;
    } else if (!name.empty()) {
      return true;  // offscreen, minimal, vnc, eglfs, linuxfb: no display needed
    }
    start = end + 1;
  }
  *why = "the display named by QT_QPA_PLATFORM (\"" + list + "\") cannot be opened";
  return false;
}

void SayNoDisplay(const std::string& why) {
  std::fprintf(stderr, "%s: cannot show the installer: %s.\n",
               win32::Cp932ForDisplay(Application->Title().view()).c_str(), why.c_str());
  std::fflush(stderr);
}

// Qt ends the process by itself when its display cannot be opened (an abort) or
// breaks away later (status 1). The installer ends with 0 on every path, so both
// are said in one line and the process ends here; a killed extraction's
// temporaries are removed by the next one.
bool gConnecting = false;
QtMessageHandler gQtHandler = nullptr;

[[noreturn]] void EndWithoutDisplay(const std::string& why) {
  SayNoDisplay(why);
  std::_Exit(0);
}

void FilterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("The X11 connection broke"))) {
    EndWithoutDisplay("the display went away");
  }
  if (gConnecting) {
    if (type == QtFatalMsg) EndWithoutDisplay("the display cannot be opened");
    // Qt's own line about it comes just before the fatal one; ours replaces both.
    if (message.startsWith(QLatin1String("could not connect to display"))) return;
  }
  if (gQtHandler != nullptr) gQtHandler(type, context, message);
}

// Qt keeps pointers to argc and argv for its whole life. The program's own
// arguments are never passed: they must change nothing.
int gArgc = 1;
char gProgram[] = "Setup";
char* gArgv[] = {gProgram, nullptr};

// Qt's own texts (the folder browser, the message boxes' buttons) in Japanese,
// like every other text of the installer, whatever the user's locale.
void InstallJapaneseTexts() {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  auto* translator = new QTranslator(TheApp());
  if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

void InstallIcon() {
  const QString resource = ":/" + QString::fromStdString(Application->Icon()->ResourceName().bytes());
  if (QFile::exists(resource)) QApplication::setWindowIcon(QIcon(resource));
}

}  // namespace

void EnsureGui() {
  if (TheApp() != nullptr) return;
  std::string why;
  if (!PlatformUsable(&why)) {
    SayNoDisplay(why);
    throw ENoDisplay();
  }
  static const QtMessageHandler previous = qInstallMessageHandler(FilterQtMessage);
  gQtHandler = previous;
  gConnecting = true;
  TheApp() = new QApplication(gArgc, gArgv);
  gConnecting = false;
#ifdef VCL_HAVE_XCB
  ReleaseHeldConnection();
#endif
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QString::fromStdString(Application->Title().bytes()));
  InstallJapaneseTexts();
  InstallIcon();
  InstallDialogKeys();
  InstallEndSignals();
  win32::SetReportHook([](HWND owner, const std::string& caption, const std::string& text) {
    ShowMessageBox(owner, QString::fromStdString(caption), QString::fromStdString(text),
                   0x10 /* MB_ICONSTOP */);
  });
}

bool DisplayAvailable() {
  std::string why;
  return PlatformUsable(&why);
}

bool GuiExists() { return TheApp() != nullptr; }

void DestroyGui() {
  if (TheApp() == nullptr) return;
  win32::SetReportHook(nullptr);
  RemoveEndSignals();
  delete TheApp();
  TheApp() = nullptr;
}

void CancelOpenDialogs() {
  if (TheApp() == nullptr) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog != nullptr && dialog->isVisible()) dialog->reject();
  }
}

void Guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    Application->HandleException(nullptr);
  }
}

}  // namespace vcl::internal
