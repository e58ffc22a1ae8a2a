"""The installer with Debian's real wine, under Xvfb: a tiny Windows program is
installed into Wine prefixes and started through the menu entry grpconv writes,
as a desktop starts it. One prefix is booted per run (wineboot takes about ten
seconds) and copied for each case; every wineserver started is ended."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import DESTINATION, PACKAGE, SMALL_DIALOG, Installation

MARKER_PROGRAM = os.environ["SETUP_MARKER_PROGRAM"]
# No Mono or Gecko prompt, no debugging output.
WINE_SETTINGS = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
HIVES = ("system.reg", "user.reg", "userdef.reg")


def wine_env(base, prefix):
    env = dict(base)
    env.update(WINE_SETTINGS)
    env["WINEPREFIX"] = prefix
    return env


def end_wineserver(env):
    """Ends the prefix's wineserver, if one runs, and waits until it is gone."""
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)


class BootedPrefix:
    """A prefix made by wineboot -i, once per run, without a display."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="setup-wine-")
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        os.makedirs(os.path.join(self.root, "tmp"))
        self.prefix = os.path.join(self.root, "prefix")
        self.env = {"PATH": os.environ["PATH"], "HOME": home, "TMPDIR": os.path.join(self.root, "tmp"),
                    "LANG": "C.UTF-8"}
        self.env = wine_env(self.env, self.prefix)
        try:
            subprocess.run(["wineboot", "-i"], env=self.env, check=True, timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            # The registry is on disk once the server has ended.
            end_wineserver(self.env)

    def copy_to(self, folder):
        shutil.copytree(self.prefix, folder, symlinks=True)
        # Debian's wine names its server folder there; a copy gets its own.
        os.remove(os.path.join(folder, "wineserver"))

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


BOOTED = None


def setUpModule():
    global BOOTED
    BOOTED = BootedPrefix()


def tearDownModule():
    if BOOTED:
        BOOTED.close()


def unescape_value(value):
    out = []
    i = 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_arguments(value):
    """The arguments of an Exec value, unquoted as the Desktop Entry
    specification says a launcher does it."""
    line = unescape_value(value)
    arguments = []
    current = None
    quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == "\\" and i + 1 < len(line) and line[i + 1] in '"`$\\':
                current += line[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == " ":
            if current is not None:
                arguments.append(current)
            current = None
        elif c == '"':
            quoted = True
            current = current or ""
        else:
            current = (current or "") + c
        i += 1
    if current is not None:
        arguments.append(current)
    return [argument.replace("%%", "%") for argument in arguments]


def read_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def read_hives(prefix):
    found = {}
    for name in HIVES:
        with open(os.path.join(prefix, name), "rb") as f:
            found[name] = f.read()
    return found


class WineTest(unittest.TestCase):
    def installation(self, copy):
        """An installation of the marker program: into a copy of the booted
        prefix (named by WINEPREFIX), or, without copy, into whatever the
        installer chooses in a home without Wine."""
        run = Installation(self, program=MARKER_PROGRAM)
        run.env.pop("SETUP_PREFIX")
        run.env.update(WINE_SETTINGS)
        if copy:
            run.prefix = os.path.join(run.root, "wine")
            BOOTED.copy_to(run.prefix)
            run.env["WINEPREFIX"] = run.prefix
        else:
            run.prefix = os.path.join(run.home, ".local/share/setup/prefix")
        self.addCleanup(end_wineserver, wine_env(run.env, run.prefix))
        return run

    def install(self, run, ticked):
        run.start()
        dialog = run.wait_window(DESTINATION)
        if ticked:
            # The focus starts on the start button; the check box stands before it.
            run.press(dialog, "shift+Tab", "space", "Tab")
        run.press(dialog, "Return")
        done = run.wait_window(SMALL_DIALOG, timeout=120)
        run.press(done, "Return")
        self.assertEqual(run.wait_exit(), 0)

    def menu_entry(self, run):
        apps = os.path.join(run.home, ".local/share/applications")
        deadline = time.time() + 30
        while time.time() < deadline and not glob.glob(os.path.join(apps, "*.desktop")):
            time.sleep(0.2)
        entries = glob.glob(os.path.join(apps, "*.desktop"))
        self.assertEqual(len(entries), 1, entries)
        validated = subprocess.run(["desktop-file-validate", entries[0]], capture_output=True, text=True)
        # The one hint, that our own category is no registered main category, is
        # the point of that category.
        faults = [line for line in (validated.stdout + validated.stderr).splitlines() if " hint: " not in line]
        self.assertEqual((validated.returncode, faults), (0, []))
        return read_entry(entries[0])

    def start_entry(self, run, entry):
        """Runs the entry's command as a desktop does: its Exec line, in its
        Path, with the session's environment (which names no prefix)."""
        env = dict(run.env)
        env.pop("WINEPREFIX", None)
        started = subprocess.run(exec_arguments(entry["Exec"]), cwd=unescape_value(entry["Path"]), env=env,
                                 capture_output=True, text=True, timeout=300)
        self.assertEqual(started.returncode, 0, started.stderr[-2000:])

    def marker(self, folder):
        with open(os.path.join(folder, "marker.txt"), encoding="utf-8") as f:
            return f.read().split("\n")[:2]

    def test_installs_into_the_users_prefix_and_starts_there(self):
        run = self.installation(copy=True)
        prefix = run.prefix
        env = wine_env(run.env, prefix)
        subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Korvane\\Tavolin", "/v", "MyPath", "/t", "REG_SZ",
                        "/d", "C:\\Games", "/f"], env=env, check=True, capture_output=True, timeout=120)
        end_wineserver(env)
        before = read_hives(prefix)

        self.install(run, ticked=True)
        target = os.path.join(prefix, "drive_c", "Games", PACKAGE)
        self.assertTrue(os.path.isfile(os.path.join(target, "TAVOEXEC.EXE")))
        # The key was there already: Wine's files are byte for byte as they were.
        self.assertEqual(read_hives(prefix), before)
        for ours in ("registry", "locks"):
            self.assertFalse(os.path.exists(os.path.join(prefix, ours)))

        entry = self.menu_entry(run)
        self.assertEqual(entry["TryExec"], "wine")
        self.assertEqual(entry["StartupWMClass"], "tavoexec.exe")
        self.assertEqual(os.path.realpath(unescape_value(entry["Path"])), os.path.realpath(target))
        icon = os.path.join(run.home, ".local/share/icons/hicolor/32x32/apps", entry["Icon"] + ".png")
        with open(icon, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        self.start_entry(run, entry)
        self.assertEqual(self.marker(target), ["C:\\Games\\" + PACKAGE + "\\TAVOEXEC.EXE", "C:\\Games"])

    def test_without_wine_prefix_the_own_prefix_is_adopted_by_wine(self):
        run = self.installation(copy=False)
        self.install(run, ticked=True)
        target = os.path.join(run.prefix, "drive_c", "Program Files", "Korvane", "Tavolin", PACKAGE)
        self.assertTrue(os.path.isfile(os.path.join(target, "TAVOEXEC.EXE")))
        self.assertFalse(os.path.exists(os.path.join(run.home, ".wine")))

        self.start_entry(run, self.menu_entry(run))
        self.assertEqual(self.marker(target),
                         ["C:\\Program Files\\Korvane\\Tavolin\\" + PACKAGE + "\\TAVOEXEC.EXE", ""])
        self.assertFalse(os.path.exists(os.path.join(run.home, ".wine")))

    def test_a_running_wineserver_keeps_its_files(self):
        run = self.installation(copy=True)
        prefix = run.prefix
        env = wine_env(run.env, prefix)
        subprocess.run(["wineserver", "-p"], env=env, check=True, timeout=60)
        before = read_hives(prefix)

        self.install(run, ticked=False)
        self.assertTrue(os.path.isfile(os.path.join(run.default_target(), "TAVOEXEC.EXE")))
        self.assertEqual(read_hives(prefix), before)
        # The key went in through the server, with `wine reg add`.
        queried = subprocess.run(["wine", "reg", "query", "HKCU\\Software\\Korvane\\Tavolin"], env=env,
                                 capture_output=True, timeout=120)
        self.assertEqual(queried.returncode, 0)

    def test_wines_files_change_by_the_one_key_only(self):
        run = self.installation(copy=True)
        prefix = run.prefix
        before = read_hives(prefix)

        run.start()
        run.press(run.wait_window(DESTINATION), "Escape")
        self.assertEqual(run.wait_exit(), 0)
        after = read_hives(prefix)
        self.assertEqual(after["system.reg"], before["system.reg"])
        self.assertEqual(after["userdef.reg"], before["userdef.reg"])
        self.assertTrue(after["user.reg"].startswith(before["user.reg"]))
        added = after["user.reg"][len(before["user.reg"]):].decode()
        self.assertRegex(added, r"^\n\[Software\\\\Korvane\\\\Tavolin\] \d+\n#time=[0-9a-f]+\n$")
        # Wine reads the key the installer wrote.
        queried = subprocess.run(["wine", "reg", "query", "HKCU\\Software\\Korvane\\Tavolin"],
                                 env=wine_env(run.env, prefix), capture_output=True, timeout=120)
        self.assertEqual(queried.returncode, 0)


if __name__ == "__main__":
    unittest.main()
