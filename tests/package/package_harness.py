"""Shared pieces of the tests of what ships: the install tree, the packages,
the man page and the shell completions.

CTest sets NOCTO_SOURCE_DIR, NOCTO_BUILD_DIR (the build tree that is installed
and packaged), NOCTO_VERSION (from project()), NOCTO_CMAKE and NOCTO_CPACK.
"""

import os
import shutil
import subprocess
import unittest
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from tool_check import require_tool  # noqa: E402  (shared with the other harnesses)

SOURCE_DIR = os.environ.get("NOCTO_SOURCE_DIR", "")
BUILD_DIR = os.environ.get("NOCTO_BUILD_DIR", "")
VERSION = os.environ.get("NOCTO_VERSION", "")
CMAKE = os.environ.get("NOCTO_CMAKE", "cmake")
CPACK = os.environ.get("NOCTO_CPACK", "cpack")

# A run of the program that ships must never find the real system bus.
RUN_ENV = dict(os.environ)
RUN_ENV["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-test/system_bus_socket"
RUN_ENV["NOCTO_LOG_SOCKET"] = "/nonexistent/nocto-test/log"
for name in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM"):
    RUN_ENV.pop(name, None)


def check_setup():
    if not (SOURCE_DIR and BUILD_DIR and VERSION):
        raise RuntimeError("NOCTO_SOURCE_DIR, NOCTO_BUILD_DIR and NOCTO_VERSION must be set (run through ctest)")


def run(args, **kwargs):
    """Runs a command, failing with its output when it fails."""
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(
            f"{' '.join(args)} failed with {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result


def cpack(generator, out_dir):
    """Packs the build tree with CPack into out_dir; returns the package's path."""
    check_setup()
    run([CPACK, "-G", generator, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
         "-B", out_dir])
    suffix = {"DEB": ".deb", "ZIP": ".zip"}[generator]
    packages = [name for name in os.listdir(out_dir) if name.endswith(suffix)]
    if len(packages) != 1:
        raise AssertionError(f"expected one {suffix} in {out_dir}, found {packages}")
    return os.path.join(out_dir, packages[0])


def files_under(root):
    """Every file and link below root, as sorted paths relative to it."""
    found = []
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            found.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(found)
