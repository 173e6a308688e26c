"""What the countdown shows outside its line: the window title and the
progress as escape sequences on a pseudo-terminal, and the last-minute notice
on a private session bus.

As everywhere in the end-to-end tests, the system bus does not exist (no
action can take place) and the session bus is either a private mock or does
not exist either.
"""

import os
import re
import signal
import tempfile
import time
import unittest

from harness import PtySession, env_with, run_piped
from mock_notifications import MockNotifications, require_tools
from screen import Screen

PUSH = b"\x1b[22;0t"
POP = b"\x1b[23;0t"
CLEAR = b"\x1b]9;4;0\x1b\\"
TITLE = re.compile(rb"\x1b\]2;([^\x1b]*)\x1b\\")
PROGRESS = re.compile(rb"\x1b\]9;4;1;(\d+)\x1b\\")
BLANK = b"\r\x1b[2K"
SHOW = b"\x1b[?25h"
CANCELLED = b"\r\n\r\nOperation cancelled by user.\r\n"
STATUS_SEQUENCE = re.compile(rb"\x1b\]|\x1b\[2[23];0t")


def clock_time(seconds_ahead):
    return time.strftime("%H:%M:%S", time.localtime(time.time() + seconds_ahead))


class StatusOnATerminal(unittest.TestCase):
    def session(self, args, **kw):
        s = PtySession(args, **kw)
        self.addCleanup(s.close)
        return s

    def check_counting(self, output, title_of):
        """Title and progress once a second, inside the title stack; returns the seconds shown."""
        push = output.index(PUSH)
        titles = TITLE.findall(output)
        self.assertTrue(titles, output)
        self.assertLess(push, output.index(b"\x1b]2;"))
        seconds = []
        for title in titles:
            m = re.fullmatch(title_of, title.decode())
            self.assertIsNotNone(m, title)
            seconds.append(int(m.group(1)) * 60 + int(m.group(2)))
        # One title a second, counting down, and each with its progress.
        self.assertEqual(seconds, list(range(seconds[0], seconds[0] - len(seconds), -1)), titles)
        percents = [int(p) for p in PROGRESS.findall(output)]
        self.assertEqual(len(percents), len(titles))
        self.assertEqual(percents, sorted(percents))
        return seconds

    def check_put_back(self, output):
        screen = Screen(80, 24)
        screen.feed(output)
        self.assertEqual(screen.title, "")
        self.assertEqual(screen.title_stack, [])
        self.assertIsNone(screen.progress)
        self.assertEqual(output.count(PUSH), 1)
        self.assertEqual(output.count(POP), 1)
        self.assertEqual(output.count(CLEAR), 1)
        # The progress is cleared and the title put back before the line is
        # cleared and the cursor shown.
        self.assertIn(CLEAR + POP + BLANK + SHOW, output)

    def test_a_countdown_that_runs_out_puts_the_title_back_before_the_action(self):
        target = clock_time(5)
        s = self.session(["-t", target, "-a", "lock"])
        self.assertEqual(s.wait(timeout=15), 1, s.output)
        out = s.output
        seconds = self.check_counting(out, r"Nocto: lock at " + target + r" \((\d+):(\d\d)\)")
        self.assertEqual(seconds[-1], 1)
        self.check_put_back(out)
        # The action (which fails on the missing bus) comes after all of it.
        self.assertLess(out.index(POP), out.index(b"Time's up!"))
        self.assertIn(b"Error executing power action: ", out)
        self.assertLess(int(PROGRESS.findall(out)[-1]), 100)

    def test_a_cancelled_countdown_puts_the_title_back(self):
        s = self.session(["-t", "5", "-a", "hibernate"])
        self.assertTrue(s.read_until(b"\x1b]2;Nocto: hibernate in 4:58\x1b\\", timeout=5), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        out = s.output
        self.assertEqual(self.check_counting(out, r"Nocto: hibernate in (\d+):(\d\d)")[:2], [299, 298])
        self.assertEqual(PROGRESS.findall(out)[:2], [b"0", b"0"])
        self.check_put_back(out)
        self.assertLess(out.index(CANCELLED), out.index(POP))

    def test_nothing_on_a_dumb_terminal(self):
        s = self.session(["-t", clock_time(3), "-a", "lock"], env=env_with(TERM="dumb"))
        self.assertEqual(s.wait(timeout=15), 1, s.output)
        self.assertIn(b"Time's up!", s.output)
        self.assertIsNone(STATUS_SEQUENCE.search(s.output), s.output)

    def test_nothing_on_pipes(self):
        result = run_piped(["-t", clock_time(3), "-a", "lock"], timeout=15)
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(b"Time's up!", result.stdout)
        self.assertIsNone(STATUS_SEQUENCE.search(result.stdout + result.stderr), result)

    def test_nothing_with_standard_error_in_a_file(self):
        # The title belongs to the terminal the line is drawn on: with the line
        # in a file, the terminal on standard output gets none of it either.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "stderr")
            s = self.session(["-t", clock_time(3), "-a", "lock"], stderr_file=path)
            self.assertEqual(s.wait(timeout=15), 1, s.output)
            with open(path, "rb") as f:
                stderr = f.read()
        self.assertIn(b"Time's up!", s.output)
        self.assertIsNone(STATUS_SEQUENCE.search(s.output + stderr), (s.output, stderr))


class LastMinuteNotice(unittest.TestCase):
    """The notice on a private session bus's mock notification daemon."""

    def setUp(self):
        require_tools(self)
        self.daemon = MockNotifications()
        self.addCleanup(self.daemon.close)

    def test_one_notice_a_minute_before_the_end(self):
        # 64 to 65 seconds ahead: the notice comes 4 to 5 seconds in.
        target = clock_time(65)
        s = PtySession(["-t", target, "-a", "shutdown"], env=self.daemon.env_for(env_with()))
        self.addCleanup(s.close)
        self.assertTrue(s.read_until(b"1:02 until", timeout=10), s.output)
        self.assertEqual(self.daemon.notifications(), [])
        self.assertTrue(s.read_until(b"0:58 until", timeout=10), s.output)
        notices = self.daemon.notifications()
        self.assertEqual(len(notices), 1, notices)
        notice = notices[0]
        self.assertIn("shutdown", notice["summary"])
        self.assertIn(target, notice["summary"] + notice["body"])
        self.assertIn("shut down", notice["body"])
        self.assertIn("Press Ctrl+C in Nocto's window to cancel", notice["body"])
        self.assertEqual(notice["hints"].get("urgency"), 2)
        self.assertEqual(notice["expire_timeout"], 60000)
        # One only, and the countdown goes on unchanged.
        self.assertTrue(s.read_until(b"0:55 until", timeout=10), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        self.assertEqual(len(self.daemon.notifications()), 1)
        self.assertNotIn(b"otif", s.output)

    def test_none_for_a_short_wait(self):
        s = PtySession(["-t", clock_time(30), "-a", "lock"], env=self.daemon.env_for(env_with()))
        self.addCleanup(s.close)
        self.assertTrue(s.read_until(b"0:27 until", timeout=10), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        self.assertEqual(self.daemon.notifications(), [])


class NoSessionBus(unittest.TestCase):
    def test_no_session_bus_is_no_error(self):
        # The bus in the environment does not exist: the notice is skipped
        # without a word, and the run is what it would have been.
        target = clock_time(62)
        s = PtySession(["-t", target, "-a", "lock"])
        self.addCleanup(s.close)
        self.assertTrue(s.read_until(b"0:57 until", timeout=10), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        self.assertNotIn(b"Error", s.output)
        self.assertNotIn(b"session", s.output.lower())
        self.assertNotIn(b"notice", s.output.lower())


if __name__ == "__main__":
    unittest.main()
