"""scripts/layers.py refuses what the build does not declare: an include into
a room that its room does not name, a file outside the rooms, and an include
up the layers. Each case is a small tree of its own, made in a temporary
folder."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

LAYERS = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "layers.py"

CMAKE = """
nocto_layer(base)
nocto_layer(os DEPENDS base)
nocto_layer(app DEPENDS os)
nocto_room(os errors)
nocto_room(os time DEPENDS errors)
nocto_room(os terminal)
"""

# The tree that keeps every rule; each case adds one file to it.
GOOD = {
    "src/base/text.hpp": "",
    "src/os/errors/errno_text.hpp": '#include "base/text.hpp"\n',
    "src/os/time/clock.hpp": '#include "os/errors/errno_text.hpp"\n',
    "src/os/terminal/output.hpp": "",
    "src/app/run.cpp": '#include "os/time/clock.hpp"\n#include "os/terminal/output.hpp"\n',
}


def run_layers(extra):
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        (root / "CMakeLists.txt").write_text(CMAKE)
        for name, text in {**GOOD, **extra}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return subprocess.run([sys.executable, str(LAYERS), "--check", "--root", str(root)],
                              capture_output=True, text=True)


class LayersCheck(unittest.TestCase):
    def test_the_good_tree_passes(self):
        result = run_layers({})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_what_is_not_declared_fails(self):
        cases = [
            ("an include between rooms that is not declared",
             {"src/os/terminal/cursor.cpp": '#include "os/time/clock.hpp"\n'},
             "os/terminal -> os/time: not declared"),
            ("an include against the declared direction",
             {"src/os/errors/kind.cpp": '#include "os/time/clock.hpp"\n'},
             "os/errors -> os/time: not declared"),
            ("a file at the top of a layer with rooms",
             {"src/os/loose.cpp": ""},
             "files at the top of os/"),
            ("a folder that is not a declared room",
             {"src/os/endpoint/socket.cpp": ""},
             "the folder endpoint in os/"),
            ("an include up the layers",
             {"src/os/time/up.cpp": '#include "app/run.hpp"\n'},
             "os -> app: points up"),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                result = run_layers(extra)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)


if __name__ == "__main__":
    unittest.main()
