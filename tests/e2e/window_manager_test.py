"""The installer under real window managers from Debian (openbox, xfwm4), with a
tint2 panel, on the test's own Xvfb: the backdrop is full-screen and covers the
panel, dialogs are centred, on top and cannot be maximised (nor minimised where the
window manager lets the hints say so), minimised windows come back, the folder
browser speaks Japanese, Alt+F4 is a cancel, and a whole installation completes."""

import os
import subprocess
import time
import unittest

from harness import DESTINATION, SCREEN, SMALL_DIALOG, Installation

WINDOW_MANAGERS = {
    # The system's default configuration, never one from a home folder.
    "openbox": ["openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"],
    # xfwm4 keeps its settings in xfconf, which it reaches over a session bus.
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
}
# xfwm4 keeps a full-screen window above the panels only while that window itself
# has the focus; as soon as one of its dialogs has it, the window goes back to the
# normal layer, below the panels. Under openbox it stays above them.
COVERS_PANELS_BEHIND_DIALOGS = {"openbox": True, "xfwm4": False}
# openbox takes the Motif hints' functions only for moving and resizing (a fixed
# size also takes away maximising); it keeps minimising for every dialog. There the
# installer brings its windows back when they are minimised.
HONOURS_MOTIF_MINIMIZE = {"openbox": False, "xfwm4": True}
MOTIF_FUNCTIONS_ALL, MOTIF_FUNCTION_MINIMIZE, MOTIF_FUNCTION_MAXIMIZE = 1, 8, 16


class Desktop:
    """A window manager and a panel on the installation's X server."""

    def __init__(self, run, manager):
        self.run = run
        # The desktop's programs read the system's defaults (themes, xfconf's
        # defaults); the home and its configuration stay the test's own.
        self.env = dict(run.env, XDG_DATA_DIRS="/usr/local/share:/usr/share", XDG_CONFIG_DIRS="/etc/xdg")
        self.processes = []
        self.start(WINDOW_MANAGERS[manager])
        self.wait_for_manager()
        self.start(["tint2", "-c", "/etc/xdg/tint2/tint2rc"])
        self.wait_for_panel()
        run.test.addCleanup(self.stop)

    def start(self, command):
        log = open(os.path.join(self.run.root, "desktop.log"), "ab")
        self.processes.append(subprocess.Popen(command, env=self.env, stdout=log, stderr=log,
                                               start_new_session=True))
        log.close()

    def log(self):
        with open(os.path.join(self.run.root, "desktop.log"), errors="replace") as f:
            return f.read()[-3000:]

    def root_property(self, name):
        return subprocess.run(["xprop", "-root", name], env=self.env, capture_output=True,
                              text=True).stdout

    def wait_for_manager(self):
        deadline = time.time() + 30
        while "window id" not in self.root_property("_NET_SUPPORTING_WM_CHECK"):
            if time.time() > deadline:
                raise AssertionError(f"the window manager did not start: {self.log()}")
            time.sleep(0.1)
        time.sleep(0.5)

    def wait_for_panel(self):
        deadline = time.time() + 30
        while subprocess.run(["xdotool", "search", "--class", "tint2"], env=self.env,
                             capture_output=True).returncode != 0:
            if time.time() > deadline:
                raise AssertionError(f"the panel did not start: {self.log()}")
            time.sleep(0.1)
        time.sleep(0.5)

    def stop(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, 15)  # with what it started: dbus-daemon, xfconfd
            except ProcessLookupError:
                pass
            process.wait(timeout=10)


def window_property(env, window, name):
    where = ["-root"] if window == "-root" else ["-id", window]
    return subprocess.run(["xprop", *where, name], env=env, capture_output=True, text=True).stdout


def cardinals(text):
    return [int(v.strip(","), 0) for v in text.split("=", 1)[-1].split()] if "=" in text else []


def frame_geometry(env, window):
    """The outer geometry of a window with its frame, in root coordinates."""
    out = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
    width, height = int(values["Width"]), int(values["Height"])
    left, right, top, bottom = cardinals(window_property(env, window, "_NET_FRAME_EXTENTS")) or (0, 0, 0, 0)
    return x - left, y - top, width + left + right, height + top + bottom


def clients(run):
    """The installer's windows the window manager manages, bottom to top."""
    text = window_property(run.env, "-root", "_NET_CLIENT_LIST_STACKING")
    found = []
    for window in (str(int(w.strip(","), 16)) for w in text.split("#", 1)[-1].split() if "#" in text):
        if cardinals(window_property(run.env, window, "_NET_WM_PID")) == [run.process.pid]:
            found.append(window)
    return found


def wait_client(run, size, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if run.process.poll() is not None:
            raise AssertionError(f"Setup ended early ({run.process.returncode})")
        for window in clients(run):
            if run.driver.size_of(window) == size:
                time.sleep(0.5)  # the window manager places, stacks and the program paints it
                return window
        time.sleep(0.1)
    raise AssertionError(f"no window of size {size} appeared")


def pixel(env, x, y):
    out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "txt:-"], env=env,
                         capture_output=True, text=True).stdout
    return out.splitlines()[-1].split()[2]  # ImageMagick's hex column, "#RRGGBB" or wider


class WindowManagerTest(unittest.TestCase):
    def check_dialog(self, run, manager, window):
        # Centred on the screen, frame included, as far as whole pixels go.
        x, y, width, height = frame_geometry(run.env, window)
        self.assertLessEqual(abs(x + width / 2 - SCREEN[0] / 2), 2, (x, y, width, height))
        self.assertLessEqual(abs(y + height / 2 - SCREEN[1] / 2), 2, (x, y, width, height))
        # On top: the last of the installer's windows in stacking order.
        self.assertEqual(clients(run)[-1], window)
        # No function to minimise or maximise it, asked for and granted.
        motif = window_property(run.env, window, "_MOTIF_WM_HINTS")
        flags, functions = cardinals(motif)[:2]
        self.assertTrue(flags & 1, motif)
        self.assertFalse(functions & (MOTIF_FUNCTIONS_ALL | MOTIF_FUNCTION_MINIMIZE |
                                      MOTIF_FUNCTION_MAXIMIZE), motif)
        allowed = window_property(run.env, window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_MOVE", allowed)
        for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                       "_NET_WM_ACTION_RESIZE"):
            self.assertNotIn(action, allowed)
        self.assertEqual("_NET_WM_ACTION_MINIMIZE" in allowed, not HONOURS_MOTIF_MINIMIZE[manager], allowed)
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", window_property(run.env, window, "_NET_WM_WINDOW_TYPE"))
        self.assertIn("WM_TRANSIENT_FOR", window_property(run.env, window, "WM_TRANSIENT_FOR"))

    def check_backdrop(self, run, manager):
        backdrop = wait_client(run, SCREEN)
        self.assertEqual(frame_geometry(run.env, backdrop), (0, 0, SCREEN[0], SCREEN[1]))
        self.assertIn("_NET_WM_STATE_FULLSCREEN", window_property(run.env, backdrop, "_NET_WM_STATE"))
        allowed = window_property(run.env, backdrop, "_NET_WM_ALLOWED_ACTIONS")
        for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"):
            self.assertNotIn(action, allowed)
        # The panel's rows (tint2 stands at the bottom) show the backdrop's
        # gradient (full blue, red and green alike, growing downwards).
        rows = (0, SCREEN[1] - 1) if COVERS_PANELS_BEHIND_DIALOGS[manager] else (0, SCREEN[1] - 31)
        for y in rows:
            colour = pixel(run.env, SCREEN[0] - 2, y)
            digits = (len(colour) - 1) // 3  # 8 or 16 bits a channel
            red, green, blue = (int(colour[1 + i * digits:1 + (i + 1) * digits], 16) for i in range(3))
            self.assertTrue(red == green and blue == 16 ** digits - 1 and (red > 0) == (y > 0),
                            f"row {y}: {colour}")

    def wait_new_client(self, run, before, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            new = [w for w in clients(run) if w not in before]
            if new:
                time.sleep(1)  # the browser reads the folders and paints
                return new[-1]
            time.sleep(0.1)
        raise AssertionError("no new window appeared")

    def install_under(self, manager):
        run = Installation(self)
        Desktop(run, manager)
        run.start()
        dialog = wait_client(run, DESTINATION)
        self.check_backdrop(run, manager)
        self.check_dialog(run, manager, dialog)
        run.screenshot(f"{manager}-destination")
        # The folder browser, Qt's own dialog, speaks Japanese like the rest.
        before = clients(run)
        run.press(dialog, "alt+r")
        browser = self.wait_new_client(run, before)
        self.assertIn('"フォルダの参照"', window_property(run.env, browser, "_NET_WM_NAME"))
        self.assertEqual(clients(run)[-1], browser)
        run.screenshot(f"{manager}-browser")
        run.press(browser, "Escape")
        run.wait_window_gone(browser)
        run.press(dialog, "Return")
        done = wait_client(run, SMALL_DIALOG, timeout=120)
        self.check_dialog(run, manager, done)
        run.screenshot(f"{manager}-completion")
        run.press(done, "Return")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(sorted(os.listdir(run.default_target())), sorted(os.listdir(run.tree)))

    def alt_f4_under(self, manager):
        run = Installation(self)
        Desktop(run, manager)
        run.start()
        dialog = wait_client(run, DESTINATION)
        run.press(dialog, "alt+F4")
        self.assertEqual(run.wait_exit(), 0)
        self.assertFalse(os.path.exists(os.path.dirname(run.default_target())))

    def minimise_under(self, manager):
        run = Installation(self)
        Desktop(run, manager)
        run.start()
        dialog = wait_client(run, DESTINATION)
        # Whether the window manager refuses or does it, the installer's windows
        # are all shown again a moment later, the dialog on top.
        subprocess.run(["xdotool", "windowminimize", dialog], env=run.env, check=True)
        deadline = time.time() + 10
        while True:
            states = [window_property(run.env, w, "WM_STATE") for w in clients(run)]
            if len(states) == 2 and all("window state: Normal" in state for state in states):
                break
            self.assertLess(time.time(), deadline, states)
            time.sleep(0.1)
        self.assertEqual(clients(run)[-1], dialog)
        run.press(dialog, "Escape")
        self.assertEqual(run.wait_exit(), 0)

    def test_openbox_minimising_brings_the_windows_back(self):
        self.minimise_under("openbox")

    def test_xfwm4_minimising_brings_the_windows_back(self):
        self.minimise_under("xfwm4")

    def test_openbox_installs(self):
        self.install_under("openbox")

    def test_openbox_alt_f4_is_a_cancel(self):
        self.alt_f4_under("openbox")

    def test_xfwm4_installs(self):
        self.install_under("xfwm4")

    def test_xfwm4_alt_f4_is_a_cancel(self):
        self.alt_f4_under("xfwm4")


if __name__ == "__main__":
    unittest.main()
