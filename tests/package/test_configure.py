"""How a user or a packager configures Nocto without the project's presets:
no GoogleTest and no Python when tests are off, and warnings that are shown
but do not stop the build."""

import json
import os
import subprocess
import tempfile
import unittest

from package_harness import CMAKE, SOURCE_DIR, check_setup


class PlainConfigure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        check_setup()
        cls.tmp = tempfile.TemporaryDirectory()
        # GoogleTest and Python made unfindable: configuring must not look.
        cls.result = subprocess.run(
            [CMAKE, "-S", SOURCE_DIR, "-B", cls.tmp.name, "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
             "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"],
            capture_output=True, text=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_configures_without_googletest_and_python(self):
        # Disabling a package that is REQUIRED fails the configure step, so
        # success means that neither was looked for.
        self.assertEqual(self.result.returncode, 0, self.result.stdout + self.result.stderr)
        tests = os.path.join(self.tmp.name, "CTestTestfile.cmake")
        if os.path.exists(tests):
            with open(tests, encoding="utf-8") as f:
                self.assertNotIn("add_test", f.read())

    def test_warnings_on_but_not_errors(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        with open(os.path.join(self.tmp.name, "compile_commands.json"), encoding="utf-8") as f:
            commands = [entry["command"] for entry in json.load(f)]
        self.assertTrue(commands)
        for command in commands:
            words = command.split()
            with self.subTest(file=words[-1]):
                self.assertIn("-Wall", words)
                self.assertIn("-Wextra", words)
                self.assertNotIn("-Werror", words)


if __name__ == "__main__":
    unittest.main()
