"""The last-minute notice's buttons, against python3-dbusmock's notification
daemon on a private session bus and a mock logind on a private system bus:
the daemon's ActionInvoked signal, emitted by the test, postpones or cancels
the countdown, and the trail (on a log socket of the test's own) says so."""

import signal
import time
import unittest

import dbus

from harness import PtySession, env_with
from mock_logind import QUESTION_METHODS, MockLogind, require_tools
from mock_notifications import MockNotifications
from trail_socket import TrailSocket

NOTICE = 8 | 5
ACTIONS = ["postpone", "Postpone 10 minutes", "cancel", "Cancel"]


def clock_time(seconds_ahead):
    return time.strftime("%H:%M:%S", time.localtime(time.time() + seconds_ahead))


def ten_minutes_later(clock):
    hours, minutes, seconds = (int(part) for part in clock.split(":"))
    total = (hours * 60 + minutes + 10) % (24 * 60)
    return f"{total // 60:02d}:{total % 60:02d}:{seconds:02d}"


class NoticeButtons(unittest.TestCase):
    def setUp(self):
        require_tools(self)
        self.daemon = MockNotifications()
        self.addCleanup(self.daemon.close)
        self.logind = MockLogind()
        self.addCleanup(self.logind.close)
        self.trail = TrailSocket()
        self.addCleanup(self.trail.close)
        env = self.trail.env(self.logind.env_for(env_with()))
        env["DBUS_SESSION_BUS_ADDRESS"] = self.daemon.address
        self.env = env

    def start_until_notice(self, action):
        """A countdown to action whose notice comes about 3 s in; returns it
        and its set time once the notice, with its buttons, is up."""
        target = clock_time(63)
        s = PtySession(["-t", target, "-a", action], env=self.env)
        self.addCleanup(s.close)
        deadline = time.monotonic() + 20
        while not self.daemon.notifications() and time.monotonic() < deadline:
            s.read_for(0.2)
        notices = self.daemon.notifications()
        self.assertEqual(len(notices), 1, s.output)
        self.assertEqual(notices[0]["actions"], ACTIONS)
        self.assertEqual(self.trail.read(1), [(NOTICE, s.proc.pid, f"Scheduled {action} at {target}")])
        return s, target

    def press(self, key):
        # The notification daemon's first notice has id 1.
        self.daemon.mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                                    [dbus.UInt32(1), key])

    def power_calls(self):
        """logind's calls that act: not the idle lock, not the check's questions."""
        return [call for call in self.logind.calls()
                if call[0] != "Inhibit" and call[0] not in QUESTION_METHODS]

    def test_cancel_ends_the_countdown_with_status_0_and_no_action(self):
        s, target = self.start_until_notice("shutdown")
        self.press("cancel")
        self.assertTrue(s.read_until(b"Operation cancelled from the desktop notice.", timeout=10),
                        s.output)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        self.assertEqual(self.power_calls(), [])
        self.assertEqual(self.trail.read(1), [
            (NOTICE, s.proc.pid, f"Cancelled shutdown at {target}, from the desktop notice")])

    def test_postpone_moves_the_end_ten_minutes_later(self):
        s, target = self.start_until_notice("shutdown")
        later = ten_minutes_later(target)
        self.press("postpone")
        summary = f"Postponed by 10 minutes from the desktop notice: now at {later}".encode()
        self.assertTrue(s.read_until(summary, timeout=10), s.output)
        # The line counts down to the new time, more than ten minutes away.
        self.assertTrue(s.read_until(b"until " + later.encode(), timeout=10), s.output)
        after = s.output[s.output.index(summary):]
        self.assertRegex(after, rb"1[01]:\d\d until " + later.encode())
        self.assertEqual(self.trail.read(1), [
            (NOTICE, s.proc.pid, f"Postponed shutdown at {target} by 10 minutes, from the desktop notice")])
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        self.assertEqual(self.power_calls(), [])

    def test_a_key_of_another_notice_changes_nothing(self):
        s, _ = self.start_until_notice("lock")
        self.daemon.mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                                    [dbus.UInt32(7), "cancel"])
        self.press("default")
        self.assertTrue(s.read_until(b"0:55 until", timeout=15), s.output)
        self.assertNotIn(b"desktop notice", s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)


if __name__ == "__main__":
    unittest.main()
