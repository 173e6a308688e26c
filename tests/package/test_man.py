"""The hand-written man page: groff's strictest warnings find nothing, and
every section a reader looks for is there."""

import os
import subprocess
import unittest

from package_harness import SOURCE_DIR, check_setup, require_tool

SECTIONS = [
    "NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "TIME FORMATS", "ACTIONS", "THE CHECK",
    "EXIT STATUS", "ENVIRONMENT", "SIGNALS", "EXAMPLES", "SEE ALSO",
]


class ManPage(unittest.TestCase):
    def setUp(self):
        check_setup()
        require_tool(self, "groff")
        self.page = os.path.join(SOURCE_DIR, "man", "nocto.1")

    def test_groff_warns_about_nothing(self):
        result = subprocess.run(["groff", "-man", "-ww", "-z", self.page],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_sections_in_order(self):
        text = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", self.page],
                              capture_output=True, text=True, check=True,
                              timeout=60).stdout
        headings = [line for line in text.splitlines() if line in SECTIONS]
        self.assertEqual(headings, SECTIONS)

    def test_every_option_and_variable_is_described(self):
        text = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", "-rLL=200n", self.page],
                              capture_output=True, text=True, check=True,
                              timeout=60).stdout
        for word in ["-t time, --time time", "-a action, --action action", "-A, --ascii",
                     "-f, --flush", "--after pid|name", "-c, --check", "--force",
                     "closes applications with unsaved work without asking", "-h, --help",
                     "NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR",
                     "TERM", "DBUS_SYSTEM_BUS_ADDRESS", "shutdown(8)", "systemctl(1)",
                     "[Service]", "New-ScheduledTaskSettingsSet"]:
            with self.subTest(word=word):
                self.assertIn(word, text)


if __name__ == "__main__":
    unittest.main()
