"""Idle sleep held off during a countdown, through the real binary and a mock
logind on a private bus (never the machine's own: no real lock is taken).
"""

import time
import unittest

from harness import CANCELLED, PtySession
from mock_logind import QUESTION_METHODS, MockLogind, MockLogindTestCase, require_tools



def wait_for(predicate, timeout=5):
    """Polls predicate until it is true or the time is up; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.05)


class IdleLockDuringTheCountdown(MockLogindTestCase):
    def session(self, args):
        s = PtySession(args, env=self.env)
        self.addCleanup(s.close)
        return s

    def test_one_idle_block_lock_while_counting_none_after_ctrl_c(self):
        self.assertEqual(self.logind.inhibitors(), [])
        s = self.session(["-t", "5", "-a", "lock", "-A"])
        self.assertTrue(s.read_until(b"4:58 remaining", timeout=5), s.output)
        locks = self.logind.inhibitors()
        self.assertEqual(len(locks), 1, locks)
        what, who, why, mode = locks[0][:4]
        self.assertEqual((what, who, why, mode),
                         ("idle", "Nocto", "Counting down to lock in 5 minutes", "block"))
        s.signal()
        self.assertEqual(s.wait(), 0, s.output)
        self.assertIn(CANCELLED, s.output)
        self.assertNotIn(b"Warning", s.output)
        self.assertEqual(wait_for(lambda: self.logind.inhibitors() == []), True,
                         self.logind.inhibitors())
        self.assertEqual([m for m, _ in self.logind.calls() if m not in QUESTION_METHODS], ["Inhibit"])

    def test_the_lock_is_held_through_the_flush_and_pause_and_gone_after_the_action(self):
        target = time.strftime("%H:%M:%S", time.localtime(time.time() + 3))
        s = self.session(["-t", target, "-a", "lock", "-A", "-f"])
        self.assertTrue(s.read_until(b" until ", timeout=5), s.output)
        expected = [("idle", "Nocto", "Counting down to lock at " + target, "block")]
        self.assertEqual([lock[:4] for lock in self.logind.inhibitors()], expected)
        # The flush and its 2-second pause come after the countdown: the
        # system's idle action must not find the machine free to sleep then.
        self.assertTrue(s.read_until(b"Flushing file system", timeout=10), s.output)
        self.assertTrue(s.read_until(b"Flush completed", timeout=10), s.output)
        self.assertNotIn(b"Time's up!", s.output)
        self.assertEqual([lock[:4] for lock in self.logind.inhibitors()], expected)
        self.assertIsNone(s.proc.poll())
        self.assertEqual(s.wait(), 0, s.output)
        self.assertIn(b"Time's up!", s.output)
        # Given back once the action has returned and the run is over.
        self.assertEqual(wait_for(lambda: self.logind.inhibitors() == []), True,
                         self.logind.inhibitors())
        # The lock first, the action after the countdown; nothing else.
        self.assertEqual([m for m, _ in self.logind.calls() if m not in QUESTION_METHODS],
                         ["Inhibit", "LockSession"])


class IdleLockRefused(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_tools(cls)
        cls.logind = MockLogind()
        cls.logind.fail_method("Inhibit", "ssss", "org.freedesktop.DBus.Error.AccessDenied",
                               "Permission denied")

    @classmethod
    def tearDownClass(cls):
        cls.logind.close()

    def test_the_warning_appears_and_the_countdown_runs_and_cancels(self):
        from harness import BASE_ENV

        s = PtySession(["-t", "5", "-a", "lock", "-A"], env=self.logind.env_for(BASE_ENV))
        self.addCleanup(s.close)
        self.assertTrue(s.read_until(b"4:58 remaining", timeout=5), s.output)
        s.signal()
        self.assertEqual(s.wait(), 0, s.output)
        self.assertIn(
            b"Press Ctrl+C to cancel...\r\n\r\n"
            b"Warning: Could not keep the system awake: Permission denied "
            b"(org.freedesktop.DBus.Error.AccessDenied)\r\n",
            s.output)
        self.assertIn(CANCELLED, s.output)
        self.assertEqual(self.logind.inhibitors(), [])


if __name__ == "__main__":
    unittest.main()
