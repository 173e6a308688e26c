"""--after through the real binary: the countdown waits for processes held by
handle, on a pseudo-terminal, against a mock logind on a private bus (never
the machine's own: no action is ever performed for real).
"""

import os
import shutil
import signal
import subprocess
import sys
import unittest

from harness import BASE_ENV, CANCELLED, NOCTO_BIN, PtySession, end, named, run_piped, sleeper
from mock_logind import MockLogindTestCase, require_tools

ELLIPSIS = "\u2026".encode()


def free_pid():
    """A process id that nothing uses now."""
    with open("/proc/sys/kernel/pid_max") as f:
        pid_max = int(f.read())
    for pid in range(pid_max - 1, 1, -1):
        if not os.path.exists(f"/proc/{pid}"):
            return pid
    raise RuntimeError("no free process id")


def lock_calls(logind):
    return [m for m, _ in logind.calls() if m == "LockSession"]


class AfterProcesses(MockLogindTestCase):
    def session(self, args, **kw):
        s = PtySession(args, env=dict(self.env, NO_COLOR="1"), **kw)
        self.addCleanup(s.close)
        return s

    def child(self, name=None):
        proc = sleeper(name)
        self.addCleanup(end, proc)
        if name is not None:
            self.addCleanup(shutil.rmtree, os.path.dirname(proc.args[0]), True)
        return proc

    def test_the_countdown_starts_only_once_the_process_has_ended(self):
        proc = subprocess.Popen(["sleep", "2"], stdin=subprocess.DEVNULL)
        self.addCleanup(end, proc)
        named(proc)
        s = self.session(["-t", "1", "-a", "lock", "--after", str(proc.pid)])
        waiting = b"waiting for sleep (%d)" % proc.pid + ELLIPSIS
        self.assertTrue(s.read_until(waiting, timeout=5), s.output)
        self.assertIn(b"  After  : \xe2\x8f\xb3 sleep (%d)\r\n" % proc.pid, s.output)
        # Whatever the terminal shows while the child still runs was written
        # before it ended: no countdown in it.
        while proc.poll() is None:
            s.read_for(0.05)
            if proc.poll() is None:
                self.assertNotIn(b"remaining", s.output)
        self.assertTrue(s.read_until(b"0:59 remaining", timeout=5), s.output)
        s.signal()
        self.assertEqual(s.wait(), 0, s.output)
        self.assertEqual(lock_calls(self.logind), [])

    def test_two_processes_the_action_comes_after_the_later(self):
        first, second = self.child(), self.child()
        s = self.session(["-t", "0", "-a", "lock",
                          "--after", str(first.pid), "--after", str(second.pid)])
        both = b"waiting for sleep (%d, %d)" % (first.pid, second.pid)
        self.assertTrue(s.read_until(both, timeout=5), s.output)
        # Held awake from the start, through the wait.
        locks = self.logind.inhibitors()
        self.assertEqual([lock[:2] for lock in locks], [("idle", "Nocto")], locks)
        self.assertEqual(locks[0][2],
                         "Waiting for sleep (%d, %d) to end, then lock" % (first.pid, second.pid))
        end(first)
        self.assertTrue(s.read_until(b"waiting for sleep (%d)" % second.pid + ELLIPSIS,
                                     timeout=5), s.output)
        self.assertIsNone(s.proc.poll())
        self.assertEqual(lock_calls(self.logind), [])
        end(second)
        self.assertEqual(s.wait(), 0, s.output)
        self.assertIn(b"Executing \xf0\x9f\x94\x92 action immediately...", s.output)
        self.assertEqual(lock_calls(self.logind), ["LockSession"])

    def test_a_name_holds_every_process_of_that_name(self):
        name = "nocto-w%d" % os.getpid()
        procs = [self.child(name) for _ in range(3)]
        pids = sorted(p.pid for p in procs)
        s = self.session(["-t", "0", "-a", "lock", "--after", name])
        listed = ("%s (%s)" % (name, ", ".join(map(str, pids)))).encode()
        self.assertTrue(s.read_until(b"After  : \xe2\x8f\xb3 " + listed, timeout=5), s.output)
        for proc in sorted(procs, key=lambda p: p.pid)[:2]:
            end(proc)
        self.assertTrue(s.read_until(b"waiting for %s (%d)" % (name.encode(), pids[2]) + ELLIPSIS,
                                     timeout=5), s.output)
        self.assertEqual(lock_calls(self.logind), [])
        end(procs[[p.pid for p in procs].index(pids[2])])
        self.assertEqual(s.wait(), 0, s.output)
        self.assertEqual(lock_calls(self.logind), ["LockSession"])

    def test_ctrl_c_during_the_wait_ends_with_status_0_and_no_action(self):
        proc = self.child()
        s = self.session(["-t", "0", "-a", "lock", "--after", str(proc.pid)])
        self.assertTrue(s.read_until(ELLIPSIS, timeout=5), s.output)
        s.signal()
        self.assertEqual(s.wait(), 0, s.output)
        self.assertIn(CANCELLED, s.output)
        self.assertIsNone(proc.poll())
        self.assertEqual(lock_calls(self.logind), [])


class NothingToWaitFor(unittest.TestCase):
    def test_a_pid_or_name_that_matches_nothing_is_a_command_line_error(self):
        pid = free_pid()
        for value, message in [
            (str(pid), b"error: no process with the id %d is running" % pid),
            ("nocto-no-such-process", b"error: no process named 'nocto-no-such-process' is running"),
        ]:
            with self.subTest(value=value):
                result = run_piped(["-t", "0", "-a", "lock", "--after", value])
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith(message + b"\n"), result.stderr)
                self.assertNotIn(b"Action", result.stdout)


class ReusedPid(unittest.TestCase):
    """The process ends and its id goes at once to a new one, in a pid
    namespace of the test's own, where the next id can be chosen: the wait
    follows the process, not the id."""

    def test_a_new_process_under_the_same_id_does_not_hold_the_wait(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            if os.environ.get("CI") == "true":
                self.fail("needs root and unshare (util-linux)")
            self.skipTest("needs root and unshare (util-linux)")
        scenario = os.path.join(os.path.dirname(os.path.abspath(__file__)), "after_pid_reuse.py")
        result = subprocess.run(
            ["unshare", "--pid", "--fork", "--mount-proc", sys.executable, scenario, NOCTO_BIN],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(result.stdout.split(b"\n")[0], b"acted-while-impostor-ran",
                         (result.stdout, result.stderr))
