// What a top-level window asks of the window manager on an X display.
#pragma once

#include <QMargins>

class QWidget;

namespace vcl::internal {

struct WindowRole {
  // A window without a frame (the backdrop); otherwise a dialog with a caption.
  bool frameless = false;
  // The window may be closed by the window manager (Alt+F4, its menu).
  bool closable = false;
  // The window may be resized (the folder browser).
  bool resizable = false;
  // The window covers the whole screen and asks for the full-screen state, so
  // that panels are covered too.
  bool fullScreen = false;
};

// Sets the Motif hints for the window's functions and decorations: it can be
// moved (closed and resized where the role says so), never minimised or
// maximised, and a dialog's caption has no buttons. Real window managers honour these where they
// ignore Qt's own flags. Called after the platform window exists, before it is
// shown; does nothing off X.
void ApplyWindowManagerHints(QWidget* window, const WindowRole& role);

// The frame the window manager will put around the window, asked before the
// window is shown (_NET_REQUEST_FRAME_EXTENTS), so that it can be placed with its
// frame; empty off X, without a window manager, or when none answers in time.
QMargins ExpectedFrame(QWidget* window);

}  // namespace vcl::internal
