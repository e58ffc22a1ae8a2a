"""The installer told to end by a signal (the session ending, Ctrl+C) ends as a
user's cancel does: at once, with the status of its other endings, leaving
nothing of its own behind. The real binary under Xvfb, the signal from outside."""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import DESTINATION, PACKAGE, SMALL_DIALOG, SOURCE_DIR, STATUS, Installation, files_below

PROGRESS = (360, 112)  # the archiver's progress window
# How long the installer may take to end after the signal: it is idle in a
# dialog, or stops an extraction and removes what it wrote.
ENDS_WITHIN = 10


def leftovers(root):
    """Files of the installer's own that must not outlive it, anywhere below root:
    the archiver's temporaries and the joined archive."""
    return sorted(relative for relative, path in files_below(root).items()
                  if os.path.basename(path).startswith(".unlha-")
                  or os.path.basename(path).upper() == "TAVOTEMP.LZH")


def snapshot(folder):
    """Every folder and file below folder, files with a digest of their bytes."""
    found = {}
    for parent, folders, names in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(parent, name), folder) + "/"] = None
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def zero_data(size):
    """jlha's -lh5- data for size zero bytes: a few hundred bytes that take the
    decoder a while."""
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "in")
        os.makedirs(folder)
        with open(os.path.join(folder, "z"), "wb") as f:
            f.truncate(size)
        archive = os.path.join(work, "z.lzh")
        subprocess.run([os.path.join(SOURCE_DIR, "tools/make_lzh_jlha.sh"), "2o5", archive, folder, "z"],
                       check=True)
        with open(archive, "rb") as f:
            data = f.read()
    # A level 2 header: its size, the method, then the packed size.
    assert data[2:7] == b"-lh5-" and data[20] == 2, data[:24]
    header = int.from_bytes(data[0:2], "little")
    packed = int.from_bytes(data[7:11], "little")
    return data[header:header + packed]


def use_large_package(run, entries, entry_size):
    """Gives the medium, in place of the demo package, one of entries files of
    entry_size zero bytes in データ/, split into the medium's three volumes."""
    packed = zero_data(entry_size).hex()
    spec = {"entries": [{"path": f"データ\\{i:03}.bin", "method": "-lh5-", "data_hex": packed,
                         "orig_size": entry_size, "crc": 0} for i in range(entries)]}
    archive = os.path.join(run.root, "large.lzh")
    subprocess.run(["python3", os.path.join(SOURCE_DIR, "tools/craft_lzh.py"), archive, "-"],
                   input=json.dumps(spec).encode(), check=True)
    with open(archive, "rb") as f:
        data = f.read()
    third = len(data) // 3 + 1
    for number in range(3):
        with open(os.path.join(run.medium, f"{PACKAGE}.{number + 1:03}"), "wb") as f:
            f.write(data[number * third:(number + 1) * third])
    os.remove(archive)


def start_with_default_signals(run):
    """Starts Setup as a session starts it: with SIGINT and SIGTERM at their
    default actions whatever the test runner left them at."""
    def defaults():
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
    run.process = subprocess.Popen([os.path.join(run.medium, "Setup")], cwd=run.medium, env=run.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=defaults)
    run.driver = harness.Driver(run.env, run.process)


def wait_for_window(run, size, timeout=120):
    """The window of that client size, as soon as it is mapped."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if run.process.poll() is not None:
            raise AssertionError(f"Setup ended ({run.process.returncode}) before a window of {size} mapped")
        for window in run.visible_windows():
            if run.size_of(window) == size:
                return window
        time.sleep(0.02)
    raise AssertionError(f"no window of size {size} appeared")


class EndSignalTest(unittest.TestCase):
    def assert_ends_cleanly(self, run, number):
        run.process.send_signal(number)
        sent = time.monotonic()
        try:
            status = run.wait_exit(timeout=ENDS_WITHIN)
        except subprocess.TimeoutExpired:
            self.fail(f"Setup still ran {ENDS_WITHIN} s after signal {number}")
        if os.environ.get("SETUP_SHOW_END_TIME"):
            print(f"ended {time.monotonic() - sent:.3f} s after signal {number}")
        self.assertEqual(status, 0, run.stderr)
        self.assertEqual(leftovers(run.root), [])

    def test_a_signal_in_each_dialog_ends_the_installer(self):
        def destination(run):
            return wait_for_window(run, DESTINATION)

        def disk_prompt(run):
            os.remove(os.path.join(run.medium, PACKAGE + ".003"))
            run.press(wait_for_window(run, DESTINATION), "Return")
            return wait_for_window(run, SMALL_DIALOG)

        def completion(run):
            run.press(wait_for_window(run, DESTINATION), "Return")
            return wait_for_window(run, SMALL_DIALOG)

        cases = [
            ("the destination dialog", destination, signal.SIGTERM, False),
            ("the destination dialog", destination, signal.SIGINT, False),
            ("the disk prompt", disk_prompt, signal.SIGTERM, False),
            ("the completion dialog", completion, signal.SIGTERM, True),
        ]
        for where, reach, number, installed in cases:
            with self.subTest(where=where, signal=signal.Signals(number).name):
                run = Installation(self)
                start_with_default_signals(run)
                reach(run)
                self.assert_ends_cleanly(run, number)
                self.assertEqual(os.path.exists(run.default_target()), installed)
                run.close()

    def test_a_signal_while_joining_stops_it_and_removes_the_partial_archive(self):
        run = Installation(self)
        # Three volumes of 1 GB (sparse, so cheap to make): joining them takes
        # longer than the installer may take to end.
        for number in range(3):
            with open(os.path.join(run.medium, f"{PACKAGE}.{number + 1:03}"), "wb") as f:
                f.truncate(1 << 30)
        start_with_default_signals(run)
        run.press(wait_for_window(run, DESTINATION), "Return")
        wait_for_window(run, STATUS)
        deadline = time.time() + 60
        while time.time() < deadline and not (os.path.exists(run.temp_archive())
                                               and os.path.getsize(run.temp_archive()) > 0):
            time.sleep(0.02)
        self.assertTrue(os.path.exists(run.temp_archive()), "the joining did not start")
        self.assert_ends_cleanly(run, signal.SIGTERM)
        self.assertFalse(os.path.exists(run.default_target()))

    def test_a_signal_during_the_extraction_stops_it_and_removes_what_it_wrote(self):
        run = Installation(self)
        # 1.5 GB to decode, far more than the time between the progress window's
        # mapping and the signal.
        use_large_package(run, entries=96, entry_size=16 << 20)
        target = run.default_target()
        os.makedirs(os.path.join(target, "データ"))
        with open(os.path.join(target, "データ", "000.bin"), "wb") as f:
            f.write(b"the earlier installation's file")
        with open(os.path.join(target, "mine.txt"), "wb") as f:
            f.write(b"the user's own file")
        before = snapshot(target)

        start_with_default_signals(run)
        run.press(wait_for_window(run, DESTINATION), "Return")
        wait_for_window(run, PROGRESS)
        # The signal comes while a file is being written.
        deadline = time.time() + 60
        while not leftovers(target) and time.time() < deadline:
            time.sleep(0.02)
        self.assertTrue(leftovers(target), "no temporary file appeared while extracting")
        self.assert_ends_cleanly(run, signal.SIGTERM)

        after = snapshot(target)
        self.assertNotIn(f"データ/{95:03}.bin", after, "the extraction had finished before the signal")
        self.assertEqual(after.get("mine.txt"), before["mine.txt"])
        # All or nothing: the destination is exactly as it was.
        self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
