"""A medium made by tools/make-medium installs on a minimal Debian 12 that has nothing
but what debootstrap's minbase variant puts there: no Qt, no X libraries, no fonts.

The medium's Setup runs inside that root under bubblewrap, which shares only the
test's Xvfb socket with it, and is driven from outside with real key presses: the
destination dialog, the prompt for disk 2, the completion. The same medium then
installs on this machine."""

import filecmp
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness  # noqa: E402
from harness import DESTINATION, SMALL_DIALOG, Driver, Xvfb, files_below  # noqa: E402

SOURCE_DIR = os.environ.get("SETUP_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
BUNDLE = os.path.join(harness.BINARY_DIR, "bundle")
PACKAGE = "ソフト表示体験版"
LOADER = "/lib64/ld-linux-x86-64.so.2"
# Inside the minimal root: where the disk is, and the user's home and prefix.
DRIVE = "/media/floppy"
HOME = "/root"
PREFIX = "/root/prefix"


def make_tree(tree):
    """A small package: names with characters whose second CP932 byte is 0x5C, and
    enough incompressible bytes that it splits into two volumes."""
    os.makedirs(os.path.join(tree, "データ", "表"))
    shutil.copy(os.path.join(SOURCE_DIR, "tools", "demo", "TAVOEXEC.EXE"), os.path.join(tree, "TAVOEXEC.EXE"))
    with open(os.path.join(tree, "データ", "表", "ソース表.txt"), "wb") as f:
        f.write("ソフトウェアの表示\r\n".encode("cp932"))
    with open(os.path.join(tree, "背景.bmp"), "wb") as f:
        f.write(os.urandom(400_000))


class Sandbox:
    """Runs commands in the minimal root with bubblewrap: own namespaces, no network,
    and of the host only the X server's socket."""

    def __init__(self, root, display):
        self.root = root
        self.socket = "/tmp/.X11-unix/X" + display.lstrip(":")
        self.display = display

    def command(self, *argv, cwd="/"):
        return ["bwrap", "--bind", self.root, "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
                "--perms", "0700", "--dir", "/tmp/runtime", "--ro-bind", self.socket, self.socket, "--unshare-all", "--die-with-parent",
                "--clearenv", "--setenv", "PATH", "/usr/bin:/bin", "--setenv", "HOME", HOME,
                "--setenv", "LANG", "C.UTF-8", "--setenv", "DISPLAY", self.display,
                "--setenv", "SETUP_PREFIX", PREFIX, "--setenv", "XDG_RUNTIME_DIR", "/tmp/runtime",
                "--chdir", cwd, *argv]

    def host(self, path):
        return os.path.join(self.root, path.lstrip("/"))


class AnyWindowDriver(Driver):
    """The program runs in its own process namespace, so its windows carry a process
    id the host does not know: every visible window of the private X server counts."""

    def visible_windows(self):
        out = self.xdotool("search", "--onlyvisible", "--name", "", check=False)
        return [w for w in out.split() if w]


class MinbaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(BUNDLE, "Setup")):
            raise AssertionError(f"no installer bundle in {BUNDLE}: build the target bundle")
        cls.work = tempfile.mkdtemp(prefix="setup-minbase-")
        cls.tree = os.path.join(cls.work, "tree")
        make_tree(cls.tree)
        cls.medium = os.path.join(cls.work, "medium")
        subprocess.run([os.path.join(SOURCE_DIR, "tools", "make-medium"), "--name", PACKAGE, "--from", cls.tree,
                        "--to", cls.medium, "--volumes", "2", "--bundle", BUNDLE], check=True)
        started = time.time()
        cls.root = subprocess.run([os.path.join(HERE, "minbase.sh"), cls.work], check=True,
                                  capture_output=True, text=True).stdout.strip()
        print(f"minimal root ready in {time.time() - started:.1f} s")

    @classmethod
    def tearDownClass(cls):
        if not os.environ.get("SETUP_KEEP_TEST_TEMP"):
            shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.sandbox = Sandbox(self.root, self.xvfb.display)
        self.drive = self.sandbox.host(DRIVE)
        shutil.rmtree(self.drive, ignore_errors=True)
        shutil.rmtree(self.sandbox.host(HOME), ignore_errors=True)
        os.makedirs(self.sandbox.host(HOME))
        shutil.copytree(os.path.join(self.medium, "disk1"), self.drive, symlinks=True)

    def missing_libraries(self, disk):
        """Every ELF file of the disk, as the minimal root's loader resolves it: the
        lines naming a library it cannot find ("=> not found" for a program, "error
        while loading shared libraries" for a library)."""
        script = ("find . -type f \\( -name Setup -o -name grpconv -o -name '*.so*' \\) | sort | "
                  f"while read f; do {LOADER} --list \"$f\" 2>&1 | grep -E 'not found|error while loading' | sed \"s|^|$f: |\"; done")
        result = subprocess.run(self.sandbox.command("/bin/sh", "-c", script, cwd=disk),
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [line.strip() for line in result.stdout.splitlines() if line.strip()]

    def test_every_library_of_the_bundle_is_found_in_the_minimal_root(self):
        self.assertEqual(self.missing_libraries(DRIVE), [])

    def test_a_library_missing_from_the_bundle_is_named(self):
        os.remove(os.path.join(self.drive, "setup-files", "lib", "libxcb-icccm.so.4"))
        missing = self.missing_libraries(DRIVE)
        self.assertTrue(missing, "a library removed from the bundle went unnoticed")
        self.assertTrue(all("libxcb-icccm.so.4" in line for line in missing), missing)

    def install(self, process, env, drive, second_disk):
        """Drives one installation: start menu ticked, disk 2 when asked, completion."""
        driver = AnyWindowDriver(env, process)
        dialog = driver.wait_window(DESTINATION, timeout=60)
        driver.press(dialog, "shift+Tab", "space", "Tab", "Return")
        prompt = driver.wait_window(SMALL_DIALOG, timeout=60)
        # The user puts in disk 2: its volume appears in the drive.
        for name in os.listdir(second_disk):
            shutil.copy(os.path.join(second_disk, name), os.path.join(drive, name))
        driver.press(prompt, "Return")
        driver.wait_window_gone(prompt)
        done = driver.wait_window(SMALL_DIALOG, timeout=120)
        self.assertNotEqual(done, prompt)
        driver.press(done, "Return")
        out, err = process.communicate(timeout=60)
        err = err.decode(errors="replace")
        self.assertEqual(process.returncode, 0, err[-3000:])
        if err:
            print(f"Setup's messages: {err[-3000:]}")

    def assert_installed(self, prefix, home):
        target = os.path.join(prefix, "drive_c", "Program Files", "Korvane", "Tavolin", PACKAGE)
        expected = files_below(self.tree)
        actual = files_below(target)
        self.assertEqual(sorted(actual), sorted(expected))
        for name, path in expected.items():
            self.assertTrue(filecmp.cmp(path, actual[name], shallow=False), name)
        # grpconv, started detached from the bundle, makes the menu entry.
        apps = os.path.join(home, ".local", "share", "applications")
        deadline = time.time() + 30
        while time.time() < deadline and not glob.glob(os.path.join(apps, "*.desktop")):
            time.sleep(0.2)
        launchers = glob.glob(os.path.join(apps, "*.desktop"))
        self.assertEqual(len(launchers), 1, f"no menu entry in {apps}")
        with open(launchers[0], encoding="utf-8") as f:
            self.assertIn("Name=" + PACKAGE, f.read())

    def test_the_medium_installs_in_the_minimal_root(self):
        self.assertEqual(self.missing_libraries(DRIVE), [])
        process = subprocess.Popen(self.sandbox.command("./Setup", cwd=DRIVE),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        env = dict(os.environ, DISPLAY=self.xvfb.display)
        self.install(process, env, self.drive, os.path.join(self.medium, "disk2"))
        self.assert_installed(self.sandbox.host(PREFIX), self.sandbox.host(HOME))
        # The root has no fontconfig of its own: a cache in the home shows that the
        # bundle's configuration was read and its font folder scanned.
        caches = glob.glob(self.sandbox.host(HOME + "/.cache/fontconfig/*.cache-*"))
        self.assertTrue(caches, "fontconfig read no configuration: the dialogs had no font")

    def test_the_same_medium_installs_on_this_machine(self):
        home = os.path.join(self.work, "home")
        shutil.rmtree(home, ignore_errors=True)
        for sub in (".local/share", ".config", ".cache"):
            os.makedirs(os.path.join(home, sub))
        prefix = os.path.join(self.work, "prefix")
        shutil.rmtree(prefix, ignore_errors=True)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_DIRS=os.path.join(self.work, "share"),
                   XDG_CONFIG_DIRS=os.path.join(self.work, "etc/xdg"), TMPDIR=self.work,
                   SETUP_PREFIX=prefix, DISPLAY=self.xvfb.display, LANG="C.UTF-8")
        env.pop("QT_QPA_PLATFORM", None)
        process = subprocess.Popen([os.path.join(self.drive, "Setup")], cwd=self.drive, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        self.install(process, env, self.drive, os.path.join(self.medium, "disk2"))
        self.assert_installed(prefix, home)


if __name__ == "__main__":
    unittest.main()
