// install_watch PROGRAM [ARGUMENT...]: starts the installer on the X display of
// $DISPLAY, answers its destination dialog with the Enter key and closes its
// completion dialog the same way, and prints how long the installation took:
//
//   enter_to_status=S enter_to_completion=S
//
// S in seconds from the moment the X server took the Enter key: to the mapping of
// the status dialog that follows the extraction, and to the mapping of the
// completion dialog. The windows are told apart by their client sizes, as the
// installer's dialogs have fixed ones; no window manager may run, so that every
// dialog is a child of the root window. The watcher learns of every window from
// the X event stream (SubstructureNotify on the root) and blocks on it; it never
// sleeps. It expects every volume of the medium to be present: a volume prompt
// has the completion dialog's size and would be taken for it.
//
// Exit status 0 after a completed installation whose program ended with 0; 1 when
// the program ended early, failed, or a step took longer than the time limit
// (INSTALL_WATCH_TIMEOUT seconds, default 600); 2 for a usage or X error.
// With INSTALL_WATCH_VERBOSE set, every top-level window mapped is listed on
// standard error with its size, its name and the time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

// The installer's dialogs by their client areas.
constexpr Size kDestination{433, 201};
constexpr Size kStatus{401, 65};
constexpr Size kCompletion{401, 97};

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void Die(int status, const std::string& text) {
  std::fprintf(stderr, "install_watch: %s\n", text.c_str());
  std::exit(status);
}

// The window's title as UTF-8, for the listing of windows.
std::string NameOf(Display* display, Window window) {
  XTextProperty property{};
  if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) return "";
  char** list = nullptr;
  int count = 0;
  std::string result;
  if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= 0 && count > 0) {
    result = list[0];
  }
  if (list != nullptr) XFreeStringList(list);
  XFree(property.value);
  return result;
}

// A window may be gone by the time it is looked at (a short-lived window of the
// toolkit): its requests then fail, and the watcher goes on without it.
int IgnoreGoneWindows(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadMatch) return 0;
  char text[256] = "";
  XGetErrorText(error->display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "install_watch: X error: %s (request %d)\n", text, error->request_code);
  std::exit(2);
}

class Watcher {
 public:
  Watcher(Display* display, int childEvents, pid_t child, double timeout)
      : display_(display), childEvents_(childEvents), child_(child), timeout_(timeout) {}

  // Runs until the completion dialog has been answered and the program has
  // ended; returns the exit status of the watcher.
  int Run() {
    while (!childEnded_) {
      NextEvent();
    }
    if (completionAt_ == 0) {
      std::fprintf(stderr, "install_watch: the program ended (status %d) before the completion dialog\n",
                   childStatus_);
      return 1;
    }
    std::printf("enter_to_status=%.3f enter_to_completion=%.3f\n", statusAt_ - enterAt_,
                completionAt_ - enterAt_);
    if (statusAt_ == 0) std::fprintf(stderr, "install_watch: no status dialog was seen\n");
    if (childStatus_ != 0) {
      std::fprintf(stderr, "install_watch: the program ended with status %d\n", childStatus_);
      return 1;
    }
    return 0;
  }

 private:
  // Blocks until the X server or the end of the program says something, and
  // handles it. The time limit runs from the last step the installation made.
  void NextEvent() {
    if (XPending(display_) == 0) {
      pollfd fds[2] = {{XConnectionNumber(display_), POLLIN, 0}, {childEvents_, POLLIN, 0}};
      const double left = lastStepAt_ + timeout_ - Now();
      if (left <= 0) {
        char text[96];
        std::snprintf(text, sizeof text, "no step of the installation for %g s", timeout_);
        Fail(text);
      }
      const int ready = poll(fds, 2, static_cast<int>(left * 1000) + 1);
      if (ready < 0 && errno != EINTR) Die(2, std::string("poll: ") + std::strerror(errno));
      if (fds[1].revents & POLLIN) ReapChild();
      if (XPending(display_) == 0) return;
    }
    XEvent event{};
    XNextEvent(display_, &event);
    if (event.type == MapNotify && event.xmap.event == root_) {
      Mapped(event.xmap.window, event.xmap.override_redirect);
    } else if (event.type == UnmapNotify && event.xunmap.event == root_) {
      mapped_.erase(event.xunmap.window);
    } else if (event.type == ConfigureNotify && event.xconfigure.event == root_) {
      // A dialog that reaches its size only after being mapped counts from then.
      auto found = mapped_.find(event.xconfigure.window);
      const Size size{event.xconfigure.width, event.xconfigure.height};
      if (found != mapped_.end() && !(found->second == size)) {
        found->second = size;
        Identify(event.xconfigure.window, size);
      }
    }
  }

  void Mapped(Window window, Bool overrideRedirect) {
    const double at = Now();
    XWindowAttributes attributes{};
    if (overrideRedirect || XGetWindowAttributes(display_, window, &attributes) == 0) return;
    const Size size{attributes.width, attributes.height};
    if (std::getenv("INSTALL_WATCH_VERBOSE") != nullptr) {
      std::fprintf(stderr, "install_watch: %.3f mapped 0x%lx %dx%d \"%s\"\n", at - startedAt_, window,
                   size.width, size.height, NameOf(display_, window).c_str());
    }
    mapped_[window] = size;
    Identify(window, size);
  }

  void Identify(Window window, Size size) {
    if (size == kDestination && enterAt_ == 0) {
      enterAt_ = PressEnter(window);
      lastStepAt_ = enterAt_;
    } else if (size == kStatus && enterAt_ != 0 && completionAt_ == 0) {
      // The status dialog is shown again for every stretch of work; the last
      // showing before the completion is the one after the extraction.
      statusAt_ = lastStepAt_ = Now();
    } else if (size == kCompletion && enterAt_ != 0 && completionAt_ == 0) {
      completionAt_ = lastStepAt_ = Now();
      PressEnter(window);
    }
  }

  // Gives the window the keyboard focus, then presses and releases Enter; returns
  // the time at which the server had taken the key press.
  double PressEnter(Window window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    const unsigned keycode = XKeysymToKeycode(display_, XK_Return);
    if (keycode == 0) Die(2, "the display has no key for Return");
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XSync(display_, False);
    const double at = Now();
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    XFlush(display_);
    return at;
  }

  void ReapChild() {
    signalfd_siginfo info{};
    while (read(childEvents_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) != child_) return;
    childEnded_ = true;
    childStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  [[noreturn]] void Fail(const std::string& text) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    Die(1, text);
  }

  Display* display_;
  Window root_ = XDefaultRootWindow(display_);
  int childEvents_;
  pid_t child_;
  double timeout_;
  double startedAt_ = Now();
  double lastStepAt_ = startedAt_;
  double enterAt_ = 0;
  double statusAt_ = 0;
  double completionAt_ = 0;
  bool childEnded_ = false;
  int childStatus_ = 0;
  std::unordered_map<Window, Size> mapped_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Die(2, "usage: install_watch PROGRAM [ARGUMENT...]");
  double timeout = 600;
  if (const char* given = std::getenv("INSTALL_WATCH_TIMEOUT")) timeout = std::atof(given);
  if (!(timeout > 0)) Die(2, "INSTALL_WATCH_TIMEOUT must be a positive number of seconds");

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Die(2, "cannot open the display");
  XSetErrorHandler(IgnoreGoneWindows);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    Die(2, "the display has no XTEST extension");
  }
  // Every top-level window is watched before the program can make one.
  XSelectInput(display, XDefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  // The end of the program arrives as a readable descriptor beside the X
  // connection, so that one poll waits for both.
  sigset_t childSignal;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &childSignal, nullptr);
  const int childEvents = signalfd(-1, &childSignal, SFD_NONBLOCK | SFD_CLOEXEC);
  if (childEvents < 0) Die(2, std::string("signalfd: ") + std::strerror(errno));

  const pid_t child = fork();
  if (child < 0) Die(2, std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    sigprocmask(SIG_UNBLOCK, &childSignal, nullptr);
    close(XConnectionNumber(display));
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "install_watch: %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  Watcher watcher(display, childEvents, child, timeout);
  const int status = watcher.Run();
  XCloseDisplay(display);
  return status;
}
