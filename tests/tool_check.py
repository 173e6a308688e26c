"""The one rule for a test that needs a tool: skipped when the tool is
missing on a developer's machine, failed under CI=true, where a missing tool
means the dependency script is wrong."""

import os
import shutil
import unittest


def require_tool(test, tool):
    """Skips the test when tool is missing, or fails it when CI=true."""
    if shutil.which(tool):
        return
    if os.environ.get("CI") == "true":
        test.fail(f"{tool} is required for this test and is not installed")
    raise unittest.SkipTest(f"{tool} is not installed")
