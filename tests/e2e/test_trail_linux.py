"""The trail: one line per event of a plan, sent to a log socket of the
test's own (never the machine's journal), in the form syslog(3) sends, with
the identity nocto and the process id. The power actions go to a mock logind
on a private bus."""

import os
import signal
import subprocess
import time
import unittest

from harness import BASE_ENV, NOCTO_BIN, end, sleeper
from mock_logind import MockLogindTestCase
from trail_socket import TrailSocket

NOTICE = 8 | 5
WARNING = 8 | 4
ERROR = 8 | 3


def clock_time(seconds_ahead):
    return time.strftime("%H:%M:%S", time.localtime(time.time() + seconds_ahead))


def start(args, env, stdout=subprocess.PIPE):
    return subprocess.Popen([NOCTO_BIN] + args, stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE, env=env)


def read_until(stream, marker, timeout=15):
    seen = b""
    deadline = time.monotonic() + timeout
    while marker not in seen and time.monotonic() < deadline:
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            break
        seen += chunk
    return seen


class TrailTestCase(MockLogindTestCase):
    """The mock logind, and a trail socket of the test's own."""

    def setUp(self):
        super().setUp()
        self.trail = TrailSocket()
        self.addCleanup(self.trail.close)
        self.env = self.trail.env(self.env)

    def finish(self, proc):
        _, err = proc.communicate(timeout=60)
        return proc.returncode, err


class TrailOfARun(TrailTestCase):
    def test_immediate_action_is_executed(self):
        proc = start(["-t", "0", "-a", "lock"], self.env)
        self.assertEqual(self.finish(proc), (0, b""))
        self.assertEqual(self.trail.read(1), [(NOTICE, proc.pid, "Executed lock immediately")])
        self.assertEqual(self.trail.read(1, timeout=0.5), [])

    def test_action_that_fails_is_recorded_as_an_error(self):
        # No system bus at all.
        env = self.trail.env(BASE_ENV)
        proc = start(["-t", "0", "-a", "shutdown"], env)
        status, err = self.finish(proc)
        self.assertEqual(status, 1)
        [(priority, pid, line)] = self.trail.read(1)
        self.assertEqual((priority, pid), (ERROR, proc.pid))
        prefix = "Failed shutdown immediately: "
        self.assertTrue(line.startswith(prefix), line)
        self.assertIn(b"Error executing power action: " + line[len(prefix):].encode(), err)

    def test_countdown_cancelled_with_ctrl_c_names_the_console(self):
        proc = start(["-t", "1", "-a", "lock"], self.env)
        read_until(proc.stdout, b"Press Ctrl+C to cancel...")
        self.assertEqual(self.trail.read(1), [(NOTICE, proc.pid, "Scheduled lock after 1 minute")])
        proc.send_signal(signal.SIGINT)
        self.assertEqual(self.finish(proc)[0], 0)
        self.assertEqual(self.trail.read(1), [
            (NOTICE, proc.pid, "Cancelled lock after 1 minute, by Ctrl+C at the console")])
        self.assertNotIn("LockSession", [method for method, _ in self.logind.calls()])

    def test_countdown_with_standard_output_full_still_acts(self):
        # Every write to standard output fails; the plan goes ahead, and the
        # action's own outcome is the status.
        target = clock_time(3)
        with open("/dev/full", "wb") as full:
            proc = start(["-t", target, "-a", "lock"], self.env, stdout=full)
            status, err = self.finish(proc)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(("LockSession", [""]), self.logind.calls())
        self.assertEqual(self.trail.read(2), [(NOTICE, proc.pid, "Scheduled lock at " + target),
                                              (NOTICE, proc.pid, "Executed lock at " + target)])


class TrailOfAWaitForProcesses(TrailTestCase):
    """--after: the scheduled line names the processes, and a line says when
    they have all ended and the countdown starts."""

    def child(self):
        proc = sleeper()
        self.addCleanup(end, proc)
        return proc

    def lock_calls(self):
        return [method for method, _ in self.logind.calls() if method == "LockSession"]

    def test_the_end_of_the_wait_comes_between_the_scheduled_and_the_executed_line(self):
        child = self.child()
        proc = start(["-t", "0", "-a", "lock", "--after", str(child.pid)], self.env)
        read_until(proc.stdout, b"Press Ctrl+C to cancel...")
        scheduled = f"Scheduled lock immediately, waiting first for sleep ({child.pid})"
        self.assertEqual(self.trail.read(1), [(NOTICE, proc.pid, scheduled)])
        # While the child runs, the plan waits: no other line, no action.
        self.assertEqual(self.trail.read(1, timeout=0.5), [])
        self.assertEqual(self.lock_calls(), [])
        child.terminate()
        child.wait()
        self.assertEqual(self.finish(proc), (0, b""))
        self.assertEqual(self.trail.read(2), [
            (NOTICE, proc.pid, f"Done waiting for sleep ({child.pid}): lock immediately"),
            (NOTICE, proc.pid, "Executed lock immediately")])
        self.assertEqual(self.lock_calls(), ["LockSession"])

    def test_ctrl_c_during_the_wait_names_the_console_and_no_end_of_the_wait(self):
        child = self.child()
        proc = start(["-t", "1", "-a", "lock", "--after", str(child.pid)], self.env)
        read_until(proc.stdout, b"Press Ctrl+C to cancel...")
        scheduled = f"Scheduled lock after 1 minute, waiting first for sleep ({child.pid})"
        self.assertEqual(self.trail.read(1), [(NOTICE, proc.pid, scheduled)])
        proc.send_signal(signal.SIGINT)
        self.assertEqual(self.finish(proc)[0], 0)
        self.assertEqual(child.poll(), None)
        self.assertEqual(self.trail.read(2, timeout=2), [
            (NOTICE, proc.pid, "Cancelled lock after 1 minute, by Ctrl+C at the console")])
        self.assertEqual(self.lock_calls(), [])


class MissingLogSocket(unittest.TestCase):
    def test_a_log_that_is_not_there_changes_nothing(self):
        # The base environment's log socket does not exist; the run is what
        # it would be without a trail.
        result = subprocess.run([NOCTO_BIN, "-t", "0", "-a", "lock"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=BASE_ENV,
                                timeout=30)
        self.assertEqual(result.returncode, 1)
        # The check's warning that the bus is not there, then the action's error.
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 2, result.stderr)
        self.assertTrue(lines[0].startswith(b"Warning: Could not check in advance"), result.stderr)
        self.assertTrue(lines[1].startswith(b"Error executing power action: "), result.stderr)


if __name__ == "__main__":
    unittest.main()
