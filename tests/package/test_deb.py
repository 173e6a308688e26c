"""The Debian package made by cpack -G DEB from the build tree: its name and
control fields, its contents run from an unpacked tree, its man page, and
lintian's verdict."""

import gzip
import io
import os
import re
import subprocess
import tarfile
import tempfile
import time
import unittest

from package_harness import (RUN_ENV, SOURCE_DIR, VERSION, cpack, files_under, require_tool,
                             run)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.deb = cpack("DEB", os.path.join(cls.tmp.name, "out"))
        cls.root = os.path.join(cls.tmp.name, "root")
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_file_name(self):
        self.assertEqual(os.path.basename(self.deb), f"nocto_{VERSION}_amd64.deb")

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "nocto")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), "amd64")
        self.assertEqual(self.field("Section"), "utils")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        synopsis, _, extended = self.field("Description").partition("\n")
        self.assertTrue(synopsis)
        self.assertIn("logind", extended)

    def test_depends_is_libc_alone(self):
        # All of it comes from dpkg-shlibdeps: the C++ runtime is linked in,
        # and the bus calls need no library.
        depends = [re.split(r"[\s(]", d.strip())[0] for d in self.field("Depends").split(",")]
        self.assertEqual(depends, ["libc6"])

    def test_contents(self):
        self.assertEqual(files_under(self.root), [
            "usr/bin/nocto",
            "usr/share/bash-completion/completions/nocto",
            "usr/share/doc/nocto/README.md",
            "usr/share/doc/nocto/changelog.gz",
            "usr/share/doc/nocto/copyright",
            "usr/share/fish/vendor_completions.d/nocto.fish",
            "usr/share/man/man1/nocto.1.gz",
            "usr/share/zsh/vendor-completions/_nocto",
        ])

    def test_two_builds_are_byte_identical(self):
        # Packed again a little later: nothing in the package may depend on
        # the time of packing or the order in which the files were found.
        time.sleep(1.1)
        again = cpack("DEB", os.path.join(self.tmp.name, "again"))
        with open(self.deb, "rb") as first, open(again, "rb") as second:
            self.assertTrue(first.read() == second.read(), "the two .deb files differ")

    def test_every_date_is_the_source_date(self):
        expected = os.environ.get("SOURCE_DATE_EPOCH") or run(
            ["git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"]).stdout.strip()
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True,
                              check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as archive:
            members = archive.getmembers()
        self.assertTrue(members)
        for member in members:
            with self.subTest(member=member.name):
                self.assertEqual(member.mtime, int(expected))
        names = [m.name for m in members]
        self.assertEqual(names, sorted(names))
        with gzip.open(os.path.join(self.root, "usr/share/doc/nocto/changelog.gz"), "rt") as f:
            changelog = f.read()
        stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(int(expected)))
        self.assertIn(stamp, changelog)

    def test_unpacked_program_prints_help(self):
        result = subprocess.run([os.path.join(self.root, "usr/bin/nocto"), "--help"],
                                capture_output=True, env=RUN_ENV, stdin=subprocess.DEVNULL,
                                timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Usage: nocto [OPTIONS] --time <TIME> --action <ACTION>", result.stdout)

    def test_man_page_renders(self):
        require_tool(self, "man")
        page = os.path.join(self.root, "usr/share/man/man1/nocto.1.gz")
        result = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                env=dict(RUN_ENV, MANWIDTH="80", MANPAGER="cat", PAGER="cat"),
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        words = " ".join(result.stdout.split())
        self.assertIn("NAME nocto - hibernate, sleep, shut down, restart, log off or lock", words)
        self.assertIn("EXIT STATUS", words)

    def test_lintian_reports_no_errors(self):
        require_tool(self, "lintian")
        result = subprocess.run(["lintian", "--no-tag-display-limit", self.deb],
                                capture_output=True, text=True, timeout=600)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E: ")]
        self.assertEqual(errors, [], result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
