"""The Debian package made by cpack -G DEB from the build tree: its name and
control fields, its contents run from an unpacked tree, its man page, and
lintian's verdict."""

import os
import re
import subprocess
import tempfile
import unittest

from package_harness import RUN_ENV, VERSION, cpack, files_under, require_tool, run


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
            "usr/share/doc/nocto/LICENSE",
            "usr/share/doc/nocto/README.md",
            "usr/share/doc/nocto/changelog.gz",
            "usr/share/doc/nocto/copyright",
            "usr/share/fish/vendor_completions.d/nocto.fish",
            "usr/share/man/man1/nocto.1.gz",
            "usr/share/zsh/site-functions/_nocto",
        ])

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
