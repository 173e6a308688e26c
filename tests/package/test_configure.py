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


def program_link_flags(build_dir):
    """The LINK_FLAGS of the nocto program in a Ninja build tree."""
    with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8") as f:
        block = f.read().split("\nbuild nocto: ", 1)[1].split("\nbuild ", 1)[0]
    for line in block.splitlines():
        if line.strip().startswith("LINK_FLAGS = "):
            return line.split("=", 1)[1].split()
    return []


class StaticRuntime(unittest.TestCase):
    """NOCTO_STATIC_RUNTIME: on by default; off for a distribution that links
    every C++ program against its shared runtime."""

    def test_default_and_off(self):
        check_setup()
        for value, expected in [(None, True), ("OFF", False)]:
            with self.subTest(value=value), tempfile.TemporaryDirectory() as build:
                args = [CMAKE, "-S", SOURCE_DIR, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"]
                if value is not None:
                    args.append(f"-DNOCTO_STATIC_RUNTIME={value}")
                result = subprocess.run(args, capture_output=True, text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                flags = program_link_flags(build)
                self.assertEqual("-static-libstdc++" in flags, expected, flags)
                self.assertEqual("-static-libgcc" in flags, expected, flags)


if __name__ == "__main__":
    unittest.main()
