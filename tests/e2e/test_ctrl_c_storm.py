"""A storm of Ctrl+C: a thousand SIGINTs sent as fast as the test can during
a countdown end it as one Ctrl+C does, with status 0, no action and the
cursor shown.
"""

import os
import signal
import unittest

from harness import HIDE, SHOW, start_session



class CtrlCStorm(unittest.TestCase):
    def test_a_thousand_sigints_within_a_second(self):
        for _ in range(3):
            s = start_session(["-t", "1", "-a", "lock"])
            self.addCleanup(s.close)
            self.assertTrue(s.read_until(b"0:59 remaining", timeout=10), s.output)
            for i in range(1000):
                try:
                    os.kill(s.proc.pid, signal.SIGINT)
                except ProcessLookupError:
                    break
                if i % 100 == 99:
                    s.read_for(0.02)
            status = s.wait(timeout=20)
            self.assertEqual(status, 0, s.output[-2000:])
            self.assertNotIn(b"Time's up", s.output)
            self.assertIn(b"Operation cancelled by user.", s.output)
            # The cursor was hidden, and is shown again after it was last
            # hidden.
            hidden = s.output.rfind(HIDE)
            self.assertNotEqual(hidden, -1, s.output[:500])
            self.assertGreater(s.output.rfind(SHOW), hidden, s.output[-500:])


if __name__ == "__main__":
    unittest.main()
