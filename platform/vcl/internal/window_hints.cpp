/*
 * Talks to an X11 window manager through Qt's own xcb connection. It asks for the frame a window
 * will get by sending _NET_REQUEST_FRAME_EXTENTS and polling _NET_FRAME_EXTENTS, and it sets
 * _MOTIF_WM_HINTS to choose the functions and decorations. On any other platform, or without XCB
 * support, the frame is empty and only the full-screen state is set.
 */
#include "internal/window_hints.h"

#include <QGuiApplication>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>
#include <cstdlib>
#include <string>

#ifdef VCL_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace vcl::internal {
namespace {

#ifdef VCL_HAVE_XCB
// The layout of _MOTIF_WM_HINTS, from the Motif window manager's headers.
constexpr std::uint32_t kHintsFunctions = 1U << 0;
constexpr std::uint32_t kHintsDecorations = 1U << 1;
constexpr std::uint32_t kFunctionResize = 1U << 1;
constexpr std::uint32_t kFunctionMove = 1U << 2;
constexpr std::uint32_t kFunctionClose = 1U << 5;
constexpr std::uint32_t kDecorationBorder = 1U << 1;
constexpr std::uint32_t kDecorationResizeHandle = 1U << 2;
constexpr std::uint32_t kDecorationTitle = 1U << 3;

// Qt's connection to the X server, when the windows are on one.
xcb_connection_t* Connection() {
  // On platforms other than xcb this returns nullptr, so every caller returns without doing
  // anything.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // Making the atom is allowed (only_if_exists is 0). Waiting for the reply makes this a full
  // round trip to the server.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  // A failed request gives XCB_ATOM_NONE, which the callers check.
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The values of a property of 32-bit items; empty when it is not set.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::vector<std::uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The value's length is in bytes, so dividing by 4 gives the item count. Other formats give an
    // empty vector.
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

xcb_window_t RootOf(xcb_connection_t* connection) {
  // Only the first screen's root window is used.
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

bool ManagerSupports(xcb_connection_t* connection, xcb_atom_t feature) {
  // The manager lists on the root window, in _NET_SUPPORTED, the atoms it handles.
  for (const std::uint32_t atom : Cardinals(connection, RootOf(connection), Atom(connection, "_NET_SUPPORTED"))) {
    if (atom == feature) return true;
  }
  return false;
}
#endif

}  // namespace

QMargins ExpectedFrame(QWidget* window) {
#ifdef VCL_HAVE_XCB
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return {};
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  // If the manager does not say it handles the request, no answer would come, so the 500 ms wait
  // is skipped.
  if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !ManagerSupports(connection, request)) return {};
  const auto id = static_cast<xcb_window_t>(window->winId());
  // The message carries no data. Sent to the root with the substructure masks, it reaches the
  // window manager.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(connection, 0, RootOf(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  // The window manager answers by setting the property on the window, usually
  // within a few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  // The property is polled every 5 ms until the 500 ms deadline, about 100 reads at most.
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::uint32_t> frame = Cardinals(connection, id, extents);
    if (frame.size() == 4) {
      // _NET_FRAME_EXTENTS is left, right, top, bottom, and QMargins takes left, top, right,
      // bottom. For example, {2, 2, 30, 2} becomes QMargins(2, 30, 2, 2).
      return QMargins(static_cast<int>(frame[0]), static_cast<int>(frame[2]), static_cast<int>(frame[1]),
                      static_cast<int>(frame[3]));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
#else
  (void)window;
#endif
  // No X connection, no support, or no answer before the deadline all give zero margins.
  return {};
}

void ApplyWindowManagerHints(QWidget* window, const WindowRole& role) {
  // Full screen is requested through Qt, so it applies on every platform.
  if (role.fullScreen) window->setWindowState(window->windowState() | Qt::WindowFullScreen);
#ifdef VCL_HAVE_XCB
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  const xcb_atom_t hints = Atom(connection, "_MOTIF_WM_HINTS");
  if (hints == XCB_ATOM_NONE) return;
  // Moving is always allowed; closing and resizing only when the role asks for them.
  std::uint32_t functions = kFunctionMove;
  if (role.closable) functions |= kFunctionClose;
  if (role.resizable) functions |= kFunctionResize;
  // A frameless window gets no decorations at all, not even the border.
  std::uint32_t decorations = role.frameless ? 0 : kDecorationBorder | kDecorationTitle;
  if (role.resizable && !role.frameless) decorations |= kDecorationResizeHandle;
  // The five items are flags, functions, decorations, input mode and status. The flags mark only
  // functions and decorations as set.
  const std::array<std::uint32_t, 5> value = {kHintsFunctions | kHintsDecorations, functions,
                                              decorations, 0, 0};
  // The property's type is the hints atom itself, with 32-bit items, and it replaces any earlier
  // value.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), hints,
                      hints, 32, static_cast<std::uint32_t>(value.size()), value.data());
  xcb_flush(connection);
#endif
}

}  // namespace vcl::internal
