"""--after under Wine: nocto.exe waits for a Windows process that the test
started, held by a SYNCHRONIZE handle, and acts only once it has ended. The
only action run is lock, which Wine does not implement.
"""

import os
import re
import select
import subprocess
import time
import unittest

from wine_harness import NOCTO_BIN, WINE_RUN, check_setup, env_with, run_piped


class AfterAProcess(unittest.TestCase):
    def start(self, args):
        check_setup()
        proc = subprocess.Popen([WINE_RUN, NOCTO_BIN] + args, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=env_with(), bufsize=0)

        def end():
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            proc.stdout.close()
            proc.stderr.close()

        self.addCleanup(end)
        return proc

    def read_until(self, proc, needle, timeout=60):
        text = b""
        deadline = time.monotonic() + timeout
        while needle not in text and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                text += chunk
        return text

    def test_the_action_comes_only_once_the_process_has_ended(self):
        # The process waited for: another nocto.exe, counting down an hour.
        awaited = self.start(["-A", "-t", "60", "-a", "lock"])
        self.assertIn(b"Press Ctrl+C to cancel...", self.read_until(awaited, b"cancel..."))
        waiting = self.start(["-A", "-t", "0", "-a", "lock", "--after", "NOCTO"])
        text = self.read_until(waiting, b"Press Ctrl+C to cancel...")
        # Found by its image name in any letter case and without ".exe"; the
        # waiting one leaves itself out.
        listed = re.search(rb"  After  :  nocto\.exe \((\d+)\)\r?\n", text)
        self.assertIsNotNone(listed, text)
        # Nothing happens while it runs.
        text += self.read_until(waiting, b"immediately", timeout=2)
        self.assertNotIn(b"immediately", text)
        self.assertIsNone(waiting.poll())
        awaited.kill()
        awaited.wait()
        text += self.read_until(waiting, b"immediately")
        self.assertIn(b" Executing  [LOCK] action immediately...", text)
        self.assertEqual(waiting.wait(timeout=60), 1)
        self.assertIn(b"Error executing power action:", waiting.stderr.read())

    def test_an_id_that_matches_nothing_is_a_command_line_error(self):
        result = run_piped(["-t", "0", "-a", "lock", "--after", "4294967292"])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertTrue(
            result.stderr.startswith(b"error: no process with the id 4294967292 is running"),
            result.stderr)


if __name__ == "__main__":
    unittest.main()
