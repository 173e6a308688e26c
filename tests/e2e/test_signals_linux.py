"""Ctrl+C and the other cancel signals at each stage of a run, through the
real binary on a pseudo-terminal, against a mock logind on a private bus
(never the machine's own: no action is ever performed for real).

Until the action begins, a cancel signal calls it off: the message, the
terminal put back, status 0, and logind is never asked to act. Once it has
begun (the "Time's up!" line), the signal is told it comes too late and the
action goes on.
"""

import os
import re
import shutil
import signal
import tempfile
import time
import unittest

from harness import CANCELLED, PROMPT, PtySession, end, env_with, sleeper
from mock_logind import MANAGER, QUESTIONS
from screen import Screen
from test_system_linux import MockLogindTestCase

TOO_LATE = b"\r\n\r\nToo late to cancel: the action is under way.\r\n"
FLUSHED = re.compile(rb"Flush completed for  : \d+ drives\r\n")
CLEAR = b"\x1b]9;4;0\x1b\\"
POP = b"\x1b[23;0t"
BLANK = b"\r\x1b[2K"
SHOW = b"\x1b[?25h"
TIMES_UP = "\u23f0 Time's up! Executing \U0001F512 action...\r\n".encode()
NOTICE = "\u23f0 Executing \U0001F512 action immediately...\r\n".encode()
# Generous: how long the program may take to get from one thing it writes to
# the next on a loaded machine. Never reached when it works.
PATIENCE = 30


def clock_time(seconds_ahead):
    return time.strftime("%H:%M:%S", time.localtime(time.time() + seconds_ahead))


def idle_lock(why):
    return ("Inhibit", ["idle", "Nocto", why, "block"])


class CancelSignals(MockLogindTestCase):
    def session(self, args):
        s = PtySession(args, env=self.logind.env_for(env_with(NO_COLOR="1")))
        self.addCleanup(s.close)
        return s

    def awaited(self):
        """A child for --after that lives until the test ends it."""
        proc = sleeper()
        self.addCleanup(end, proc)
        return proc

    def counting_down_to(self, seconds_ahead, args):
        """A countdown to a clock time seconds_ahead; returns the session once
        its prompt is out, and the clock time."""
        target = clock_time(seconds_ahead)
        s = self.session(["-t", target] + args)
        self.assertTrue(s.read_until(PROMPT, timeout=PATIENCE), s.output)
        # The program read the time of day before the set time; otherwise it
        # counts to tomorrow's, and this test cannot tell what it wanted to.
        duration = int(re.search(rb"\((\d+) seconds\)", s.output).group(1))
        self.assertLessEqual(duration, seconds_ahead, "started after the set time: too slow")
        return s, target

    def block_the_action(self):
        """From now on the lock request reaches the mock, which then holds it
        until release() is called; returns (reached, release)."""
        folder = tempfile.mkdtemp(prefix="nocto-signals-")
        self.addCleanup(shutil.rmtree, folder, True)
        reached, go_on = os.path.join(folder, "reached"), os.path.join(folder, "go-on")
        self.logind.mock.AddMethod(
            MANAGER, "LockSession", "s", "",
            "import os, time\n"
            f"open({reached!r}, 'w').close()\n"
            f"for _ in range({PATIENCE * 20}):\n"
            f"    if os.path.exists({go_on!r}):\n"
            "        break\n"
            "    time.sleep(0.05)\n")
        self.addCleanup(self.logind.mock.AddMethod, MANAGER, "LockSession", "s", "", "")

        def wait_reached():
            deadline = time.monotonic() + PATIENCE
            while not os.path.exists(reached):
                self.assertLess(time.monotonic(), deadline, "the action never reached logind")
                time.sleep(0.02)

        def release():
            open(go_on, "w").close()

        return wait_reached, release

    def check_put_back(self, output):
        """The terminal as it was: cursor shown, title and progress gone."""
        screen = Screen(80, 24)
        screen.feed(output)
        self.assertTrue(screen.cursor_visible)
        self.assertEqual((screen.title, screen.title_stack, screen.progress), ("", [], None))

    def test_each_cancel_signal_during_the_countdown_ends_it_cleanly(self):
        # SIGQUIT (Ctrl+\) would otherwise end the program with a core dump,
        # the cursor hidden and the title left behind; like Ctrl+C and the
        # requests to end the program, it cancels.
        for sent in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sent.name):
                self.logind.clear_calls()
                s = self.session(["-t", "5", "-a", "lock"])
                self.assertTrue(s.read_until(b"remaining  ", timeout=PATIENCE), s.output)
                s.signal(sent)
                self.assertEqual(s.wait(timeout=PATIENCE), 0, s.output)
                # The message, then the title and progress put back, the line
                # cleared and the cursor shown; nothing after.
                self.assertTrue(s.output.endswith(CANCELLED + CLEAR + POP + BLANK + SHOW),
                                s.output[-300:])
                self.assertEqual(s.output.count(CANCELLED), 1)
                self.check_put_back(s.output)
                self.assertEqual(self.logind.calls(), [
                    QUESTIONS["lock"], idle_lock("Counting down to lock in 5 minutes")])

    def test_ctrl_c_during_the_pause_before_the_action_calls_it_off(self):
        # The pause after the flush, before the action: after processes (the
        # action then comes at once) and after a countdown. The message is
        # the user's answer: no announcement, no action.
        rows = [
            ("after processes", lambda: self.awaited()),
            ("after a countdown", lambda: None),
        ]
        for name, start in rows:
            with self.subTest(row=name):
                self.logind.clear_calls()
                child = start()
                if child is not None:
                    s = self.session(["-t", "0", "-a", "lock", "-f", "--after", str(child.pid)])
                    self.assertTrue(s.read_until(PROMPT, timeout=PATIENCE), s.output)
                    child.kill()
                    why = f"Waiting for sleep ({child.pid}) to end, then lock"
                else:
                    s, target = self.counting_down_to(3, ["-a", "lock", "-f"])
                    why = "Counting down to lock at " + target
                self.assertTrue(s.read_until(b" drives\r\n\r\n", timeout=PATIENCE), s.output)
                s.signal(signal.SIGINT)
                self.assertEqual(s.wait(timeout=PATIENCE), 0, s.output)
                flushed = FLUSHED.search(s.output)
                self.assertIsNotNone(flushed, s.output)
                # The flush's lines, then the message alone.
                self.assertEqual(s.output[flushed.end():], b"\r\n" + CANCELLED)
                self.assertNotIn(TIMES_UP, s.output)
                self.assertNotIn(NOTICE, s.output)
                self.check_put_back(s.output)
                self.assertEqual(self.logind.calls(), [QUESTIONS["lock"], idle_lock(why)])

    def test_ctrl_c_once_the_action_is_under_way_is_told_it_is_too_late(self):
        wait_reached, release = self.block_the_action()
        s, target = self.counting_down_to(3, ["-a", "lock"])
        # The request is with logind, which has not answered yet.
        wait_reached()
        s.signal(signal.SIGINT)
        self.assertTrue(s.read_until(TOO_LATE, timeout=PATIENCE), s.output)
        release()
        self.assertEqual(s.wait(timeout=PATIENCE), 0, s.output)
        # The announcement, then the answer to the Ctrl+C, and nothing else:
        # no claim that anything was cancelled.
        self.assertTrue(s.output.endswith(BLANK + SHOW + TIMES_UP + TOO_LATE), s.output[-300:])
        self.assertNotIn(CANCELLED, s.output)
        self.check_put_back(s.output)
        self.assertEqual(self.logind.calls(), [
            QUESTIONS["lock"], idle_lock("Counting down to lock at " + target),
            ("LockSession", [""])])


if __name__ == "__main__":
    unittest.main()
