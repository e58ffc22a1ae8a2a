"""tools/make-medium: the disks it writes, the archive on them as two independent
LHA readers (bsdtar, lhasa) see it, and the inputs it refuses without writing."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("SETUP_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
TOOL = os.path.join(SOURCE_DIR, "tools", "make-medium")
FLOPPY = 2847 * 512  # what a formatted 1.44 MB floppy holds


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def tree_of(root, decode=os.fsdecode):
    """Relative path (with "/") to content for files, None for folders."""
    found = {}
    for folder, dirs, files in os.walk(os.fsencode(root)):
        for name in dirs + files:
            path = os.path.join(folder, name)
            key = decode(os.path.relpath(path, os.fsencode(root)))
            if os.path.isdir(path):
                found[key] = None
            else:
                with open(path, "rb") as f:
                    found[key] = f.read()
    return found


def on_disk(folder, unit=512):
    """Bytes the folder's contents take on a disk with this allocation unit."""
    total = 0
    for parent, dirs, files in os.walk(folder):
        total += unit * len(dirs)
        total += sum(max(1, -(-os.path.getsize(os.path.join(parent, f)) // unit)) * unit for f in files)
    return total


def header_fields(archive):
    """(method, header level) of every entry, walking the level-2 headers."""
    with open(archive, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while pos < len(data) and data[pos] != 0:
        level = data[pos + 20]
        assert level == 2, f"header level {level} at {pos}"
        header_size = int.from_bytes(data[pos:pos + 2], "little")
        packed = int.from_bytes(data[pos + 7:pos + 11], "little")
        fields.append((data[pos + 2:pos + 7].decode(), level))
        pos += header_size + packed
    return fields


class MakeMediumTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="make-medium-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        # A stand-in for the installer bundle: what goes to disk 1 is the tool's
        # business, what it does there is the bundle's.
        self.bundle = os.path.join(self.work, "bundle")
        write(os.path.join(self.bundle, "Setup"), b"#!/bin/sh\n" + b"#" * 300_000 + b"\n")
        os.chmod(os.path.join(self.bundle, "Setup"), 0o755)
        write(os.path.join(self.bundle, "setup-files", "grpconv"), b"x" * 100_000)
        self.package = os.path.join(self.work, "package")
        write(os.path.join(self.package, "TAVOEXEC.EXE"), b"MZ" + b"\0" * 2000)
        write(os.path.join(self.package, "データ", "表", "ソース表.txt"), "ソフト表\r\n".encode("cp932") * 500)
        os.makedirs(os.path.join(self.package, "空き"))
        write(os.path.join(self.package, "-先頭.txt"), b"dash")

    def run_tool(self, *args, name="ソフト表示", source=None, out=None):
        out = out or os.path.join(self.work, "out")
        result = subprocess.run([TOOL, "--name", name, "--from", source or self.package, "--to", out,
                                 "--bundle", self.bundle, *args], capture_output=True, text=True)
        return result, out

    def assert_reads_back(self, archive):
        """bsdtar and lhasa extract the same tree, and it is the package."""
        expected = tree_of(self.package)
        by_bsdtar = os.path.join(self.work, "bsdtar")
        by_lhasa = os.path.join(self.work, "lhasa")
        for folder in (by_bsdtar, by_lhasa):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        env = dict(os.environ, LC_ALL="C.UTF-8")
        subprocess.run(["bsdtar", "--options", "lha:hdrcharset=CP932", "-xf", archive], cwd=by_bsdtar,
                       env=env, check=True)
        subprocess.run(["lhasa", "xq", archive], cwd=by_lhasa, env=env, check=True)
        self.assertEqual(tree_of(by_bsdtar, lambda b: b.decode("utf-8")), expected)
        # lhasa writes the names' bytes as they are in the archive: code page 932.
        self.assertEqual(tree_of(by_lhasa, lambda b: b.decode("cp932")), expected)

    def test_a_package_that_fits_goes_whole_onto_disk_1(self):
        result, out = self.run_tool("--disk-size", "1440k")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["disk1"])
        disk1 = os.path.join(out, "disk1")
        self.assertEqual(sorted(os.listdir(disk1)), sorted(["Setup", "Setup.dat", "setup-files", "ソフト表示.LZH"]))
        with open(os.path.join(disk1, "Setup.dat"), "rb") as f:
            self.assertEqual(f.read(), "ソフト表示".encode("cp932") + b"\r\n0\r\n")
        self.assertTrue(os.access(os.path.join(disk1, "Setup"), os.X_OK))
        archive = os.path.join(disk1, "ソフト表示.LZH")
        methods = dict(header_fields(archive))
        self.assertIn("-lh5-", methods)  # the text compresses
        self.assertIn("-lhd-", methods)  # the folders, the empty one included
        self.assert_reads_back(archive)
        self.assertLessEqual(on_disk(disk1), FLOPPY)

    def test_a_package_is_split_across_three_floppies(self):
        write(os.path.join(self.package, "画像", "背景.bmp"), os.urandom(3_200_000))
        result, out = self.run_tool("--disk-size", "1440k", "--method", "lh7")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["disk1", "disk2", "disk3"])
        with open(os.path.join(out, "disk1", "Setup.dat"), "rb") as f:
            self.assertEqual(f.read(), "ソフト表示".encode("cp932") + b"\r\n3\r\n")
        joined = os.path.join(self.work, "joined.lzh")
        with open(joined, "wb") as whole:
            for number in (1, 2, 3):
                disk = os.path.join(out, f"disk{number}")
                self.assertLessEqual(on_disk(disk), FLOPPY, disk)
                volumes = [n for n in os.listdir(disk) if n.startswith("ソフト表示.")]
                self.assertEqual(volumes, [f"ソフト表示.{number:03d}"])
                with open(os.path.join(disk, volumes[0]), "rb") as f:
                    whole.write(f.read())
        # Disk 1 is filled up to what it holds before the second disk is used.
        self.assertGreater(on_disk(os.path.join(out, "disk1")), FLOPPY - 512)
        self.assertIn("-lh7-", dict(header_fields(joined)))
        self.assert_reads_back(joined)

    def test_volume_numbers_take_as_many_digits_as_the_count_needs(self):
        write(os.path.join(self.package, "乱数.bin"), os.urandom(5000))
        result, out = self.run_tool("--volumes", "1000", name="x")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(os.path.join(out, "disk1")).count("x.001"), 1)
        self.assertEqual(os.listdir(os.path.join(out, "disk1000")), ["x.1000"])
        with open(os.path.join(out, "disk1", "Setup.dat"), "rb") as f:
            self.assertEqual(f.read(), b"x\r\n1000\r\n")

    def test_bad_input_is_refused_and_nothing_is_written(self):
        empty = os.path.join(self.work, "empty")
        os.makedirs(os.path.join(empty, "only-a-folder"))
        not_cp932 = os.path.join(self.work, "not-cp932")
        write(os.path.join(not_cp932, "TAVOEXEC.EXE"), b"MZ")
        write(os.path.join(not_cp932, "中", "café.txt"), b"x")
        backslash = os.path.join(self.work, "backslash")
        write(os.path.join(backslash, "TAVOEXEC.EXE"), b"MZ")
        write(os.path.join(backslash, "a\\b.txt"), b"x")
        linked = os.path.join(self.work, "linked")
        write(os.path.join(linked, "TAVOEXEC.EXE"), b"MZ")
        os.symlink("/etc/passwd", os.path.join(linked, "passwd"))
        cases = [
            ("a folder name with a separator", {"name": "ソフト/表"}, [], "no folder name"),
            ("a name with a colon", {"name": "C:ソフト"}, [], "no folder name"),
            ("a name ending with a point", {"name": "ソフト."}, [], "no folder name"),
            ("an empty name", {"name": ""}, [], "empty"),
            ("a name outside code page 932", {"name": "한국어"}, [], "code page 932"),
            ("a file name outside code page 932", {"source": not_cp932}, [], "中/café.txt"),
            ("a folder with no file", {"source": empty}, [], "no file"),
            ("no folder at all", {"source": os.path.join(self.work, "nothing")}, [], "no such folder"),
            ("a link in the package", {"source": linked}, [], "link"),
            ("a backslash in a file name", {"source": backslash}, [], "a\\b.txt"),
            ("a disk smaller than the installer", {}, ["--disk-size", "200000"], "disk 1 needs"),
            ("a disk size that means nothing", {}, ["--disk-size", "1.44m"], "--disk-size"),
            ("volumes and a disk size", {}, ["--volumes", "2", "--disk-size", "720k"], "--volumes"),
            ("no bundle", {}, ["--bundle", os.path.join(self.work, "nothing")], "no installer bundle"),
        ]
        for what, kwargs, args, message in cases:
            with self.subTest(what):
                result, out = self.run_tool(*args, **kwargs)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertEqual(sorted(os.listdir(self.work)), sorted(
                    n for n in os.listdir(self.work) if not n.startswith(".make-medium-")))

    def test_an_existing_medium_is_not_overwritten(self):
        out = os.path.join(self.work, "out")
        write(os.path.join(out, "disk1", "Setup.dat"), b"old")
        result, _ = self.run_tool(out=out)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("exists", result.stderr)
        self.assertEqual(os.listdir(out), ["disk1"])
        with open(os.path.join(out, "disk1", "Setup.dat"), "rb") as f:
            self.assertEqual(f.read(), b"old")

    def test_a_package_without_its_program_is_made_with_a_warning(self):
        os.remove(os.path.join(self.package, "TAVOEXEC.EXE"))
        result, out = self.run_tool()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("warning", result.stderr)
        self.assertIn("TAVOEXEC.EXE", result.stderr)
        self.assertTrue(os.path.isfile(os.path.join(out, "disk1", "ソフト表示.LZH")))


if __name__ == "__main__":
    unittest.main()
