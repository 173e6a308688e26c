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
PROGRESS = re.compile(rb"\x1b\]9;4;1;(\d+)\x1b\\")
BLANK = b"\r\x1b[2K"
SHOW = b"\x1b[?25h"
CANCELLED = b"\r\n\r\nOperation cancelled by user.\r\n"
STATUS_SEQUENCE = re.compile(rb"\x1b\]|\x1b\[2[23];0t")


# In the order written: a title with its progress, or the line's seconds.
EVENT = re.compile(rb"\x1b\]2;(?P<title>[^\x1b]*)\x1b\\\x1b\]9;4;1;(?P<percent>\d+)\x1b\\"
                   rb"|(?P<m>\d+):(?P<s>\d\d) (?:remaining|until)")
LINE = re.compile(rb"(\d+):(\d\d) (?:remaining|until)")
# The progress of a five-minute countdown at its first seconds, worked out by
# hand: the part that has passed, in whole percent, cut rather than rounded.
FIVE_MINUTES_PROGRESS = {299: 0, 298: 0, 297: 1, 296: 1, 295: 1, 294: 2}


def clock_time(seconds_ahead):
    return time.strftime("%H:%M:%S", time.localtime(time.time() + seconds_ahead))


def read_until_line_at_most(s, seconds, timeout=10):
    """Reads until the line shows seconds or fewer; returns whether it did.
    A slow step may skip a second, so no one second is waited for."""
    deadline = time.monotonic() + timeout
    while not any(shown <= seconds for shown in line_seconds(s.output)):
        if time.monotonic() >= deadline or s.proc.poll() is not None:
            return False
        s.read_for(0.05)
    return True


def while_stopped(s, look):
    """Stops the program, reads all it wrote, and calls look; then lets it go
    on. Returns the seconds the line showed last, and what look returned."""
    s.signal(signal.SIGSTOP)
    try:
        tasks = f"/proc/{s.proc.pid}/task"
        deadline = time.monotonic() + 10
        while not all(stat_state(f"{tasks}/{task}/stat") == "T" for task in os.listdir(tasks)):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not stop")
            time.sleep(0.005)
        s.read_for(0.05)
        return line_seconds(s.output)[-1], look()
    finally:
        s.signal(signal.SIGCONT)


def stat_state(path):
    with open(path) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def line_seconds(output):
    """The seconds the line showed, frame by frame."""
    return [int(m) * 60 + int(sec) for m, sec in LINE.findall(output)]


class StatusOnATerminal(unittest.TestCase):
    def session(self, args, **kw):
        s = PtySession(args, **kw)
        self.addCleanup(s.close)
        return s

    def check_counting(self, output, title_of):
        """A title with its progress, inside the title stack, each time the
        line shows a new number of whole seconds (the end itself, 0, gets
        none): returns the (seconds, percent) of each title, in order."""
        push = output.index(PUSH)
        self.assertLess(push, output.index(b"\x1b]2;"))
        titles = []
        shown = []  # the seconds the line showed, each new number once
        for event in EVENT.finditer(output):
            if event.group("title") is None:
                seconds = int(event.group("m")) * 60 + int(event.group("s"))
                if not shown or shown[-1] != seconds:
                    shown.append(seconds)
                continue
            m = re.fullmatch(title_of, event.group("title").decode())
            self.assertIsNotNone(m, event.group("title"))
            seconds = int(m.group(1)) * 60 + int(m.group(2))
            # Right after the line has shown the same number.
            self.assertTrue(shown and shown[-1] == seconds, (event.group(0), shown[-3:]))
            titles.append((seconds, int(event.group("percent"))))
        self.assertTrue(titles, output)
        # One title for each number the line showed, counting down, and no
        # progress without its title.
        self.assertEqual([seconds for seconds, _ in titles], [n for n in shown if n != 0])
        percents = [p for _, p in titles]
        self.assertEqual(len(PROGRESS.findall(output)), len(titles))
        self.assertEqual(percents, sorted(percents))
        return titles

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
        titles = self.check_counting(out, r"Nocto: lock at " + target + r" \((\d+):(\d\d)\)")
        # Down to the last whole second the line showed before the end.
        self.assertEqual(titles[-1][0], min(n for n in line_seconds(out) if n != 0))
        self.check_put_back(out)
        # The action (which fails on the missing bus) comes after all of it.
        self.assertLess(out.index(POP), out.index(b"Time's up!"))
        self.assertIn(b"Error executing power action: ", out)
        self.assertLess(int(PROGRESS.findall(out)[-1]), 100)

    def test_a_cancelled_countdown_puts_the_title_back(self):
        s = self.session(["-t", "5", "-a", "hibernate"])
        self.assertTrue(read_until_line_at_most(s, 298), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        out = s.output
        titles = self.check_counting(out, r"Nocto: hibernate in (\d+):(\d\d)")
        # The first step comes right at the start, with nothing passed yet.
        self.assertEqual(titles[0], (299, 0))
        for seconds, percent in titles:
            if seconds in FIVE_MINUTES_PROGRESS:
                self.assertEqual(percent, FIVE_MINUTES_PROGRESS[seconds], titles)
        self.check_put_back(out)
        self.assertLess(out.index(CANCELLED), out.index(POP))

    def test_nothing_where_there_is_no_title_to_set(self):
        # A dumb terminal; pipes; and standard error in a file, where the
        # line is not drawn: the title belongs to the terminal the line is
        # drawn on, so the terminal on standard output gets none of it either.
        # Each runs to its action (which fails on the missing bus).
        def on_a_dumb_terminal():
            s = self.session(["-t", clock_time(3), "-a", "lock"], env=env_with(TERM="dumb"))
            return s.wait(timeout=15), s.output, b""

        def on_pipes():
            result = run_piped(["-t", clock_time(3), "-a", "lock"], timeout=15)
            return result.returncode, result.stdout, result.stderr

        def with_standard_error_in_a_file():
            with tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "stderr")
                s = self.session(["-t", clock_time(3), "-a", "lock"], stderr_file=path)
                status = s.wait(timeout=15)
                with open(path, "rb") as f:
                    return status, s.output, f.read()

        for run in (on_a_dumb_terminal, on_pipes, with_standard_error_in_a_file):
            with self.subTest(run=run.__name__):
                status, shown, elsewhere = run()
                self.assertEqual(status, 1, (shown, elsewhere))
                self.assertIn(b"Time's up!", shown)
                self.assertIsNone(STATUS_SEQUENCE.search(shown + elsewhere), (shown, elsewhere))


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
        self.assertTrue(read_until_line_at_most(s, 64), s.output)
        # Looked at again and again, each time held still while the daemon
        # is asked, so that the line and the daemon tell of the same moment:
        # no notice as long as the line shows more than a minute.
        looks = []
        while True:
            shown, notices = while_stopped(s, self.daemon.notifications)
            if shown <= 60:
                break
            looks.append(shown)
            self.assertEqual(notices, [], shown)
            s.read_for(0.1)
        self.assertTrue(looks, "looked only in the last minute: too slow")
        self.assertTrue(read_until_line_at_most(s, 58), s.output)
        deadline = time.monotonic() + 10
        while not notices and time.monotonic() < deadline:
            s.read_for(0.05)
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
        self.assertTrue(read_until_line_at_most(s, 55), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        self.assertEqual(len(self.daemon.notifications()), 1)
        self.assertNotIn(b"otif", s.output)

    def test_none_for_a_short_wait(self):
        s = PtySession(["-t", clock_time(30), "-a", "lock"], env=self.daemon.env_for(env_with()))
        self.addCleanup(s.close)
        self.assertTrue(read_until_line_at_most(s, 27), s.output)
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
        self.assertTrue(read_until_line_at_most(s, 57), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        self.assertNotIn(b"Error", s.output)
        self.assertNotIn(b"session", s.output.lower())
        self.assertNotIn(b"notice", s.output.lower())


if __name__ == "__main__":
    unittest.main()
