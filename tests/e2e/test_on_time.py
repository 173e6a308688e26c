"""The action never comes before the time that was set: "Time's up!" is read
off the terminal, and the wall clock then must be at or past the set instant.
This is an ordering, not a measure of lateness (bench/punctuality.py measures
that).
"""

import math
import re
import time
import unittest

from harness import PROMPT, PtySession

AHEAD = 2


class NeverEarly(unittest.TestCase):
    def start_before(self, phase):
        """nocto counting down to a set instant AHEAD whole seconds after a
        time of day at phase (a fraction of its second); returns the session
        and the instant. A program that reads the time of day only once the
        set time has come counts to tomorrow's, which this test cannot use:
        it starts again then, but only when the summary came that late."""
        for _ in range(3):
            now = time.time()
            time.sleep((phase - (now - math.floor(now))) % 1.0)
            target = math.floor(time.time()) + AHEAD
            text = time.strftime("%H:%M:%S", time.localtime(target))
            s = PtySession(["-t", text, "-a", "lock", "-A"])
            self.addCleanup(s.close)
            self.assertTrue(s.read_until(PROMPT, timeout=30), s.output)
            seen = time.time()
            duration = int(re.search(rb"\((\d+) seconds\)", s.output).group(1))
            if duration <= AHEAD:
                return s, target
            # The summary came before the set instant, so the time of day was
            # read before it: a set time still ahead was taken for tomorrow's.
            self.assertGreaterEqual(seen, target, s.output)
            s.close()
        self.fail("started after the set time three times running: too slow")

    def test_times_up_comes_at_or_after_the_set_instant(self):
        # Started at several phases of the second: the fraction of the
        # current second belongs to the wait.
        for phase in (0.1, 0.5, 0.9):
            with self.subTest(phase=phase):
                s, target = self.start_before(phase)
                self.assertTrue(s.read_until(b"Time's up!", timeout=30), s.output)
                seen = time.time()
                self.assertGreaterEqual(seen, target, s.output)
                # No real action: the bus does not exist, and the action fails.
                self.assertEqual(s.wait(), 1, s.output)


if __name__ == "__main__":
    unittest.main()
