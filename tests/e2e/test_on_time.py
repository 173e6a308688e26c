"""The action never comes before the time that was set: "Time's up!" is read
off the terminal, and the wall clock then must be at or past the set instant.
This is an ordering, not a measure of lateness (bench/punctuality.py measures
that).
"""

import math
import time
import unittest

from harness import PtySession


class NeverEarly(unittest.TestCase):
    def test_times_up_comes_at_or_after_the_set_instant(self):
        # Started at several phases of the second: the fraction of the
        # current second belongs to the wait.
        for phase in (0.1, 0.5, 0.9):
            with self.subTest(phase=phase):
                now = time.time()
                time.sleep((phase - (now - math.floor(now))) % 1.0)
                target = math.floor(time.time()) + 2
                text = time.strftime("%H:%M:%S", time.localtime(target))
                s = PtySession(["-t", text, "-a", "lock", "-A"])
                self.addCleanup(s.close)
                self.assertTrue(s.read_until(b"Time's up!", timeout=10), s.output)
                seen = time.time()
                self.assertGreaterEqual(seen, target, s.output)
                # No real action: the bus does not exist, and the action fails.
                self.assertEqual(s.wait(), 1, s.output)


if __name__ == "__main__":
    unittest.main()
