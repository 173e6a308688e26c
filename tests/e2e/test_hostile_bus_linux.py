"""The real binary against a hostile or broken system bus, played by the fake
bus of fake_bus.py: each way the bus can fail gives one line that says what
went wrong, within the call's deadline, and never leaves the program holding a
descriptor that was not the lock's.

The idle lock is asked for beside the countdown, which never waits for it;
a failure there is a warning and the countdown goes on. A power action's failure is its error line
and status 1.
"""

import os
import re
import signal
import struct
import time
import unittest
from dataclasses import dataclass
from typing import Callable, Optional

from fake_bus import (FakeBus, error_reply, message, method_return, name_acquired,
                      reply_serial, signature, _fields, _field, _string)
from harness import BASE_ENV, NOCTO_BIN, PROMPT, PtySession, end, env_with, run_piped, sleeper
from mock_logind import QUESTIONS
from test_system_linux import MockLogindTestCase

# How long the program waits for the bus, for the connection and the reply.
DEADLINE = 25
WARNING = b"Warning: Could not keep the system awake: "
CHECK_WARNING = b"Warning: Could not check in advance that the action can run: "
CANCELLED = b"Operation cancelled by user."
HELLO_REPLY = method_return(1, "s", _string(":1.7"))


def rejects_the_user(peer):
    peer.authenticate(b"REJECTED EXTERNAL")
    peer.line()


def garbage(peer):
    if peer.authenticate():
        peer.messages(2)
        peer.send(b"HTTP/1.1 400 Bad Request\r\n\r\n")
        peer.messages(1)


def lying_lengths(peer):
    # A sender's name whose length runs past the header fields.
    if peer.authenticate():
        peer.messages(2)
        fields = _pad(reply_serial(1)) + bytes([7, 1]) + b"s\0" + struct.pack("<I", 200) + b"a.B"
        peer.send(message(2, fields))
        peer.messages(1)


def oversized(peer):
    if peer.authenticate():
        peer.messages(2)
        peer.send(HELLO_REPLY)
        fields = _fields(reply_serial(2), signature("s"))
        header = b"l\x02\x00\x01" + struct.pack("<III", 2 << 20, 101, len(fields))
        peer.send(_pad(header + fields) + b"x" * 4096)
        peer.messages(1)


def descriptor_on_a_signal(peer):
    # The signal brings a descriptor it does not declare; the reply declares
    # one and brings none.
    if peer.authenticate():
        peer.messages(2)
        peer.send(name_acquired(), stray=1)
        peer.send(HELLO_REPLY)
        peer.send(method_return(2, "h", struct.pack("<I", 0), fds=1))
        peer.messages(1)


def many_descriptors_on_signals(peer):
    # 40 signals of 250 descriptors each, more than the program may open, and
    # then the reply with its own.
    if peer.authenticate():
        peer.messages(2)
        peer.send(HELLO_REPLY)
        for _ in range(40):
            peer.send(name_acquired(fds=250), stray=250)
        peer.send(method_return(2, "h", struct.pack("<I", 0), fds=1), with_lock=1)
        peer.messages(1)


def never_answers(peer):
    if peer.authenticate():
        peer.messages(2)
        peer.messages(1)


def keeps_silent(peer):
    # Takes the connection and the client's first line, and never answers.
    if peer.auth_line():
        peer.until_closed()


def closes_mid_message(peer):
    if peer.authenticate():
        peer.messages(2)
        peer.send(HELLO_REPLY[:10])
        peer.conn.close()


def error_with_terminal_controls(peer):
    if peer.authenticate():
        peer.messages(2)
        peer.send(HELLO_REPLY)
        peer.send(error_reply(2, "org.freedesktop.DBus.Error.AccessDenied",
                              "Denied\r\n\x1b]0;owned\x07\x1b[2J\u009b31mred"))
        peer.messages(1)


def grants_the_lock(peer):
    if peer.authenticate():
        peer.messages(2)
        peer.send(HELLO_REPLY)
        peer.send(method_return(2, "h", struct.pack("<I", 0), fds=1), with_lock=1)
        peer.messages(1)


def _pad(data):
    return data + b"\0" * (-len(data) % 8)


@dataclass
class Row:
    name: str
    scenario: Optional[Callable]  # None: a listener that never accepts
    warning: Optional[bytes]  # the text after "Warning: ... awake: ", or none at all
    held: bool
    # The call ends between these many seconds after the start: at once when
    # the bus says what is wrong, not before the deadline otherwise.
    at_least: float
    at_most: float


AT_ONCE = (0, 10)
AT_DEADLINE = (DEADLINE - 1, DEADLINE + 15)

ROWS = [
    Row("rejected authentication", rejects_the_user,
        b"The system bus refused to let this user in", False, *AT_ONCE),
    Row("garbage", garbage,
        b"Could not read the system bus's reply: not a D-Bus message (no byte-order mark)",
        False, *AT_ONCE),
    Row("lying lengths", lying_lengths,
        b"Could not read the system bus's reply: malformed D-Bus message: bad name field",
        False, *AT_ONCE),
    Row("oversized reply", oversized,
        b"Could not read the system bus's reply: D-Bus message too long", False, *AT_ONCE),
    Row("descriptor on a signal", descriptor_on_a_signal,
        b"Could not read the system bus's reply: descriptors missing", False, *AT_ONCE),
    Row("many descriptors on signals", many_descriptors_on_signals, None, True, *AT_ONCE),
    Row("never answers", never_answers,
        b"No reply from the system bus: Connection timed out (errno 110)", False, *AT_DEADLINE),
    Row("closes mid-message", closes_mid_message,
        b"The system bus closed the connection", False, *AT_ONCE),
    Row("full backlog", None,
        b"Could not connect to the system bus: Connection timed out (errno 110)", False,
        *AT_DEADLINE),
    Row("terminal controls in an error", error_with_terminal_controls,
        b"Denied\\015\\012\\033]0;owned\\007\\033[2J\\302\\23331mred "
        b"(org.freedesktop.DBus.Error.AccessDenied)", False, *AT_ONCE),
    Row("a bus that grants the lock", grants_the_lock, None, True, *AT_ONCE),
]


def sockets(pid):
    """How many sockets the process has open."""
    fd_dir = f"/proc/{pid}/fd"
    count = 0
    for name in os.listdir(fd_dir):
        try:
            count += os.readlink(os.path.join(fd_dir, name)).startswith("socket:")
        except OSError:
            pass
    return count


def start_bus(row):
    if row.scenario is None:
        bus = FakeBus(None, accept=False, backlog=0)
        bus.fill_backlog()
        return bus
    return FakeBus(row.scenario)


class IdleLockFromAHostileBus(unittest.TestCase):
    def test_each_row_warns_on_one_line_within_the_deadline(self):
        for row in ROWS:
            with self.subTest(row=row.name):
                bus = start_bus(row)
                self.addCleanup(bus.close)
                s = PtySession(["-t", "5", "-a", "lock", "-A"], env=bus.env_for(BASE_ENV))
                self.addCleanup(s.close)
                started = time.monotonic()
                # The lock is asked for beside the countdown: whatever the bus
                # does, the line is drawn long before the call's deadline.
                self.assertTrue(s.read_until(b" remaining", timeout=row.at_most), s.output)
                self.assertLess(time.monotonic() - started, DEADLINE - 1)
                # Then the call ends: at once when the bus says what is wrong,
                # at its deadline (and not before) when the bus says nothing.
                deadline = started + row.at_most
                if row.held:
                    while not (bus.peers and bus.peers[-1].lock_held()):
                        self.assertLess(time.monotonic(), deadline, s.output)
                        time.sleep(0.05)
                elif row.at_least == 0:
                    # Known at once. The check before the countdown meets the
                    # same bus first and says so above the prompt; the lock's
                    # call beside the countdown (the next connection) fails
                    # for the same reason and is not told again.
                    self.assertTrue(s.read_until(row.warning + b"\r\n",
                                                 timeout=deadline - time.monotonic()), s.output)
                    while len(bus.peers) < 2:
                        self.assertLess(time.monotonic(), deadline, s.output)
                        time.sleep(0.05)
                else:
                    # Not given up before the deadline: the call's socket is
                    # still open then (beside the countdown's own), and
                    # nothing has been written about it. Its failure is the
                    # check's, already told above the prompt.
                    time.sleep(max(0.0, started + row.at_least - time.monotonic()))
                    open_then = sockets(s.proc.pid)
                    s.read_for(0.1)
                    self.assertNotIn(WARNING, s.output)
                    # Then given up, by the deadline: one socket fewer.
                    while sockets(s.proc.pid) >= open_then:
                        self.assertLess(time.monotonic(), deadline,
                                        "no call still open at its deadline to give up")
                        time.sleep(0.05)
                held = bus.peers[-1].lock_held() if bus.peers else False
                self.assertEqual(held, row.held)
                # Descriptors that came with anything but the lock are closed
                # once the call has ended, which the deadline bounds.
                while any(peer.strays_held() for peer in bus.peers):
                    self.assertLess(time.monotonic(), started + DEADLINE + 15, s.output)
                    time.sleep(0.05)
                s.signal()
                self.assertEqual(s.wait(), 0, s.output)
                self.assertIn(CANCELLED, s.output)
                if row.warning is None:
                    self.assertNotIn(WARNING, s.output)
                else:
                    # The check before the countdown meets the same bus first
                    # and says so above the prompt; the lock's failure for
                    # the same reason is then not told again. Either way it
                    # is a line of its own, said once.
                    said = [w for w in (CHECK_WARNING, WARNING) if w + row.warning in s.output]
                    self.assertEqual(len(said), 1, s.output)
                    self.assertRegex(s.output, rb"(\r\n|\x1b\[2K)" + re.escape(said[0] + row.warning)
                                     + rb"\r\n")
                    # Nothing of the bus's text reached the terminal raw.
                    line = s.output.split(said[0], 1)[1].split(b"\r\n", 1)[0]
                    self.assertNotRegex(line, rb"[\x00-\x1f\x7f]|\xc2[\x80-\x9f]")
                bus.check()
                bus.close()

    def test_ctrl_c_while_the_call_waits_still_ends_the_program(self):
        # The lock's call waits on the bus at each step: to be let in, to be
        # answered at all, for the reply.
        for name, scenario in (("full backlog", None), ("silent from the start", keeps_silent),
                               ("never answers", never_answers)):
            with self.subTest(row=name):
                if scenario is None:
                    bus = FakeBus(None, accept=False, backlog=0)
                    bus.fill_backlog()
                else:
                    bus = FakeBus(scenario)
                self.addCleanup(bus.close)
                begun = time.monotonic()
                s = PtySession(["-t", "5", "-a", "lock", "-A"], env=bus.env_for(BASE_ENV))
                self.addCleanup(s.close)
                # The countdown runs while the bus keeps the call waiting; it
                # would take the call's whole deadline to get here if it waited.
                self.assertTrue(s.read_until(b" remaining", timeout=DEADLINE + 15), s.output)
                self.assertLess(time.monotonic() - begun, DEADLINE - 1)
                started = time.monotonic()
                s.signal()
                # The call to the bus runs beside the countdown and is left
                # behind: the program ends long before that call's deadline.
                self.assertEqual(s.wait(timeout=DEADLINE + 15), 0, s.output)
                self.assertLess(time.monotonic() - started, DEADLINE / 2)
                self.assertIn(CANCELLED, s.output)
                self.assertNotIn(WARNING, s.output)
                bus.check()
                bus.close()


# A power action against the same buses: the check's warning, then the
# action's error line and status 1.
ACTION_ROWS = [
    ("rejected authentication", rejects_the_user, b"The system bus refused to let this user in"),
    ("garbage", garbage,
     b"Could not read the system bus's reply: not a D-Bus message (no byte-order mark)"),
    ("terminal controls in an error", error_with_terminal_controls,
     b"Denied\\015\\012\\033]0;owned\\007\\033[2J\\302\\23331mred "
     b"(org.freedesktop.DBus.Error.AccessDenied)"),
]


class PowerActionOnAHostileBus(unittest.TestCase):
    def test_each_row_fails_with_one_line_and_status_1(self):
        for name, scenario, text in ACTION_ROWS:
            with self.subTest(row=name):
                bus = FakeBus(scenario)
                self.addCleanup(bus.close)
                result = run_piped(["-t", "0", "-a", "lock"], env=bus.env_for(BASE_ENV),
                                   timeout=DEADLINE + 15)
                # The check met the same bus first: a warning, then the error.
                self.assertEqual(result.stderr, CHECK_WARNING + text + b"\n"
                                 + b"Error executing power action: " + text + b"\n")
                self.assertEqual(result.returncode, 1)
                bus.check()
                bus.close()


# All the last-minute notice may take, connection included.
NOTICE_DEADLINE = 1.5
# Generous: how long the program may take, on a loaded machine, to do what
# it does at once when it works; well short of the bus's own DEADLINE.
SOON = 10


class NoticeOnASilentSessionBus(MockLogindTestCase):
    """The last-minute notice against a session bus that takes the connection
    and never answers: the notice waits out its own deadline, and then gives
    up without a word; neither the countdown, nor the action, nor Ctrl+C waits
    for the bus's far longer one. The notice is due at once after a wait for
    processes that leaves a minute or less."""

    def test_the_notice_gives_up_at_its_deadline_and_holds_up_nothing(self):
        for row in ("runs out", "cancelled"):
            with self.subTest(row=row):
                self.logind.clear_calls()
                bus = FakeBus(keeps_silent)
                self.addCleanup(bus.close)
                child = sleeper()
                self.addCleanup(end, child)
                ahead = 6
                target = time.time() + ahead
                when = (["-t", time.strftime("%H:%M:%S", time.localtime(target))]
                        if row == "runs out" else ["-t", "1"])
                env = bus.env_for(self.logind.env_for(env_with(NO_COLOR="1")), "session")
                s = PtySession(when + ["-a", "lock", "--after", str(child.pid)], env=env)
                self.addCleanup(s.close)
                self.assertTrue(s.read_until(PROMPT, timeout=SOON), s.output)
                if row == "runs out":
                    # Read before the set time, or the countdown goes to
                    # tomorrow's and this test cannot tell what it wanted to.
                    duration = int(re.search(rb"\((\d+) seconds\)", s.output).group(1))
                    self.assertLessEqual(duration, ahead, "started after the set time: too slow")
                freed = time.monotonic()
                child.kill()
                while not (bus.peers and bus.peers[0].lines):
                    self.assertLess(time.monotonic(), freed + SOON, s.output)
                    s.read_for(0.02)
                if row == "cancelled":
                    signalled = time.monotonic()
                    s.signal(signal.SIGINT)
                status = s.wait(timeout=DEADLINE + 15)
                ended = time.monotonic()
                while bus.peers[0].closed_at is None:
                    self.assertLess(time.monotonic(), ended + SOON, "the connection stays open")
                    time.sleep(0.02)
                closed = bus.peers[0].closed_at - freed
                bus.check()
                # One notice, and no other call on the session bus.
                self.assertEqual(len(bus.peers), 1)
                # Given up by the program long before the bus's deadline, and
                # without a word.
                self.assertLess(closed, SOON)
                self.assertNotIn(b"Warning", s.output)
                self.assertNotIn(b"otice", s.output)
                self.assertEqual(status, 0, s.output)
                why = f"Waiting for sleep ({child.pid}) to end, then counting down to lock "
                if row == "runs out":
                    # The notice was given its whole deadline: a daemon slow
                    # to answer still gets to show it.
                    self.assertGreaterEqual(closed, NOTICE_DEADLINE - 0.1)
                    # The action at its time; the notice held it up no more
                    # than its deadline, if at all.
                    self.assertLess(time.time() - target, SOON)
                    self.assertIn(b"Time's up!", s.output)
                    self.assertEqual(self.logind.calls(), [
                        QUESTIONS["lock"],
                        ("Inhibit", ["idle", "Nocto", why + "at " + when[1], "block"]),
                        ("LockSession", [""])])
                else:
                    self.assertLess(ended - signalled, SOON)
                    self.assertTrue(s.output.endswith(b"\x1b[?25h"), s.output[-200:])
                    self.assertIn(CANCELLED, s.output)
                    self.assertEqual(self.logind.calls(), [
                        QUESTIONS["lock"],
                        ("Inhibit", ["idle", "Nocto", why + "in 1 minute", "block"])])
                bus.close()


if __name__ == "__main__":
    unittest.main()
