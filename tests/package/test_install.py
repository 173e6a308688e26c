"""cmake --install into a DESTDIR: the tree a user or a packager gets."""

import os
import subprocess
import tempfile
import unittest

from package_harness import BUILD_DIR, CMAKE, RUN_ENV, check_setup, files_under, run

EXPECTED_TREE = [
    "usr/bin/nocto",
    "usr/share/bash-completion/completions/nocto",
    "usr/share/doc/nocto/LICENSE",
    "usr/share/doc/nocto/README.md",
    "usr/share/fish/vendor_completions.d/nocto.fish",
    "usr/share/man/man1/nocto.1",
    "usr/share/zsh/site-functions/_nocto",
]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        check_setup()
        cls.tmp = tempfile.TemporaryDirectory()
        cls.destdir = os.path.join(cls.tmp.name, "root")
        env = dict(os.environ, DESTDIR=cls.destdir)
        run([CMAKE, "--install", BUILD_DIR, "--prefix", "/usr"], env=env)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_tree(self):
        self.assertEqual(files_under(self.destdir), EXPECTED_TREE)

    def test_installed_program_prints_help(self):
        program = os.path.join(self.destdir, "usr/bin/nocto")
        self.assertTrue(os.access(program, os.X_OK))
        result = subprocess.run([program, "--help"], capture_output=True, env=RUN_ENV,
                                stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Usage: nocto [OPTIONS] --time <TIME> --action <ACTION>", result.stdout)


if __name__ == "__main__":
    unittest.main()
