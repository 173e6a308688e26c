"""Steering a running countdown from another process: --status, --postpone
and --cancel over the countdown's endpoint, also while it still waits for its
--after processes, another user refused, and hostile clients that change
nothing.

Every countdown here runs with its streams on pipes, against a mock logind
on a private bus, with a private XDG_RUNTIME_DIR: no test can reach a
countdown that a person started, nor perform an action.
"""

import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from harness import NOCTO_BIN, PipedProcess, end, sleeper
from mock_logind import QUESTION_METHODS, MockLogindTestCase

PROMPT = b"Press Ctrl+C to cancel...\n\n"
TIMES_UP = "\u23F0 Time's up! Executing \U0001F512 action...\n".encode()


class Countdown(PipedProcess):
    """nocto counting down with its streams on pipes."""

    def __init__(self, args, env):
        super().__init__([NOCTO_BIN] + args, env)


class SteerTestCase(MockLogindTestCase):
    def setUp(self):
        super().setUp()
        self.runtime = tempfile.mkdtemp(prefix="nocto-steer-")
        os.chmod(self.runtime, 0o700)
        self.addCleanup(shutil.rmtree, self.runtime, True)
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        self.folder = os.path.join(self.runtime, "nocto")

    def start(self, time_arg="5", extra=()):
        countdown = Countdown(["-t", time_arg, "-a", "lock"] + list(extra), self.env)
        self.addCleanup(countdown.close)
        self.assertTrue(countdown.wait_for(PROMPT), countdown.err)
        return countdown

    def steer(self, *args, prefix=(), env=None):
        return subprocess.run(
            list(prefix) + [NOCTO_BIN] + list(args),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env or self.env,
            timeout=60,
        )

    def status(self):
        result = self.steer("--status", "--json")
        self.assertIn(result.returncode, (0, 3), result.stderr)
        return json.loads(result.stdout)

    def power_calls(self):
        # The idle lock and the check's questions before the countdown are
        # not actions.
        return [method for method, _ in self.logind.calls()
                if method != "Inhibit" and method not in QUESTION_METHODS]


class StatusPostponeCancel(SteerTestCase):
    def test_status_json_describes_the_countdown(self):
        countdown = self.start()
        document = self.status()
        self.assertEqual(document["version"], 1)
        self.assertEqual(len(document["countdowns"]), 1)
        entry = document["countdowns"][0]
        self.assertEqual(entry["pid"], countdown.pid)
        self.assertEqual(entry["action"], "lock")
        self.assertFalse(entry["flush"])
        self.assertIsNone(entry["target"])
        self.assertEqual(entry["user"], pwd.getpwuid(os.geteuid()).pw_name)
        self.assertTrue(0 < entry["left_ms"] <= 300_000)
        self.assertEqual(entry["left_seconds"], entry["left_ms"] // 1000)
        self.assertRegex(entry["set_utc"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertRegex(entry["set_local"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
        text = self.steer("--status")
        self.assertEqual(text.returncode, 0)
        self.assertRegex(text.stdout.decode(), rf"^PID {countdown.pid}: lock at .* left, flush no, started by ")

    def test_postpone_moves_the_end_by_a_minute_and_says_so_where_it_runs(self):
        countdown = self.start()
        before_asked = time.monotonic()
        before = self.status()["countdowns"][0]["left_ms"]
        postponed = self.steer("--postpone", "1")
        after = self.status()["countdowns"][0]["left_ms"]
        after_answered = time.monotonic()
        self.assertEqual(postponed.returncode, 0, postponed.stderr)
        self.assertRegex(postponed.stdout.decode(), rf"^Postponed lock \(pid {countdown.pid}\) by 1 minute: ")
        # The end moved 60 s later: what the countdown counted between the two
        # answers is 60 s less than the change in time left, and no more than
        # the test saw pass around them.
        counted_ms = before + 60_000 - after
        self.assertGreaterEqual(counted_ms, 0)
        self.assertLessEqual(counted_ms, (after_answered - before_asked) * 1000 + 1)
        self.assertTrue(countdown.wait_for(b"Postponed by 1 minute by "))
        self.assertLess(countdown.out.index(PROMPT), countdown.out.index(b"Postponed by 1 minute"))

    def test_cancel_ends_it_with_status_0_and_no_action(self):
        countdown = self.start()
        cancelled = self.steer("--cancel")
        self.assertEqual(cancelled.returncode, 0, cancelled.stderr)
        self.assertEqual(cancelled.stdout.decode(), f"Cancelled lock (pid {countdown.pid}).\n")
        self.assertEqual(countdown.finish(), 0)
        self.assertRegex(countdown.out.decode(), r"\n\nOperation cancelled by .* \(pid \d+\)\.\n$")
        self.assertEqual(self.power_calls(), [])
        # Gone with the countdown.
        self.assertEqual(os.listdir(self.folder), [])
        nothing = self.steer("--status")
        self.assertEqual(nothing.returncode, 3)
        self.assertEqual(nothing.stdout, b"No countdown is pending.\n")
        self.assertEqual(self.steer("--cancel").returncode, 3)

    def test_with_several_a_pid_is_needed(self):
        first = self.start()
        second = self.start()
        refused = self.steer("--cancel")
        self.assertEqual(refused.returncode, 4)
        self.assertIn(f"PID {first.pid}: lock".encode(), refused.stderr)
        self.assertIn(f"PID {second.pid}: lock".encode(), refused.stderr)
        self.assertEqual(self.steer("--postpone", "1").returncode, 4)
        self.assertEqual(self.steer("--cancel", str(second.pid)).returncode, 0)
        self.assertEqual(second.finish(), 0)
        self.assertEqual(first.proc.poll(), None)
        self.assertEqual(self.steer("--cancel").returncode, 0)
        self.assertEqual(first.finish(), 0)
        self.assertEqual(self.power_calls(), [])

    def test_a_killed_countdown_leaves_nothing_that_counts(self):
        countdown = self.start()
        os.kill(countdown.pid, signal.SIGKILL)
        countdown.finish()
        self.assertEqual(os.listdir(self.folder), [f"{countdown.pid}.sock"])
        self.assertEqual(self.steer("--status").returncode, 3)
        self.assertEqual(os.listdir(self.folder), [])

    def test_bad_requests_on_the_command_line(self):
        for args in (["--postpone", "0"], ["--cancel", "x"], ["--json"], ["--status", "-t", "5"]):
            with self.subTest(args=args):
                result = self.steer(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"error: "), result.stderr)

    def test_version(self):
        result = self.steer("--version")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), f"nocto {os.environ.get('NOCTO_VERSION')}\n")


class WhileWaitingForProcesses(SteerTestCase):
    """A countdown --after a child: steered while the child still runs."""

    def start_after_child(self):
        child = sleeper()
        self.addCleanup(end, child)
        countdown = self.start(extra=["--after", str(child.pid)])
        return child, countdown

    def test_status_says_what_it_waits_for_and_a_postponement_carries_into_the_countdown(self):
        child, countdown = self.start_after_child()
        entry = self.status()["countdowns"][0]
        self.assertEqual(entry["pid"], countdown.pid)
        self.assertEqual(entry["phase"], "waiting")
        self.assertEqual(entry["waiting_for"], [{"pid": child.pid, "name": "sleep"}])
        self.assertEqual(entry["waiting_count"], 1)
        # The five minutes have not begun: no instant yet, all of them to come.
        self.assertEqual(entry["left_ms"], 300_000)
        self.assertIsNone(entry["set_local"])
        text = self.steer("--status")
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertEqual(text.stdout.decode(),
                         f"PID {countdown.pid}: lock, waiting for sleep ({child.pid}), then 5:00 left, "
                         f"flush no, started by {entry['user']}\n")

        postponed = self.steer("--postpone", "1")
        self.assertEqual(postponed.returncode, 0, postponed.stderr)
        self.assertEqual(postponed.stdout.decode(),
                         f"Postponed lock (pid {countdown.pid}) by 1 minute: "
                         f"waiting for sleep ({child.pid}), then 6:00 left.\n")
        self.assertTrue(countdown.wait_for(b"Postponed by 1 minute by "))
        self.assertEqual(self.status()["countdowns"][0]["left_ms"], 360_000)
        self.assertIsNone(countdown.proc.poll())

        # Once the child has ended, the six minutes run.
        before_end = time.monotonic()
        child.kill()
        child.wait()
        deadline = time.monotonic() + 30
        entry = self.status()["countdowns"][0]
        while entry["phase"] != "counting" and time.monotonic() < deadline:
            time.sleep(0.05)
            entry = self.status()["countdowns"][0]
        self.assertEqual(entry["phase"], "counting")
        counted_ms = (time.monotonic() - before_end) * 1000
        self.assertEqual(entry["waiting_for"], [])
        self.assertLessEqual(entry["left_ms"], 360_000)
        self.assertGreaterEqual(entry["left_ms"], 360_000 - counted_ms - 1)
        self.assertIsNotNone(entry["set_local"])
        self.assertEqual(self.power_calls(), [])

    def test_cancel_during_the_wait_ends_it_with_status_0_and_no_action(self):
        child, countdown = self.start_after_child()
        self.assertEqual(self.status()["countdowns"][0]["phase"], "waiting")
        cancelled = self.steer("--cancel")
        self.assertEqual(cancelled.returncode, 0, cancelled.stderr)
        self.assertEqual(cancelled.stdout.decode(), f"Cancelled lock (pid {countdown.pid}).\n")
        self.assertEqual(countdown.finish(), 0)
        self.assertRegex(countdown.out.decode(), r"\n\nOperation cancelled by .* \(pid \d+\)\.\n$")
        self.assertEqual(self.power_calls(), [])
        # The process waited for is left alone.
        self.assertIsNone(child.poll())
        self.assertEqual(os.listdir(self.folder), [])


@unittest.skipUnless(os.geteuid() == 0, "dropping to another user needs root")
class AnotherUser(SteerTestCase):
    def setUp(self):
        super().setUp()
        if shutil.which("setpriv") is None:
            self.fail("setpriv (util-linux) is missing")
        # Where nobody can look, so that the request reaches the countdown.
        os.chmod(self.runtime, 0o755)

    NOBODY = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups")

    def test_another_user_is_refused_and_nothing_changes(self):
        countdown = self.start()
        os.chmod(self.folder, 0o755)
        for socket_mode in (0o600, 0o666):
            with self.subTest(socket_mode=oct(socket_mode)):
                # 0600: the system refuses the connection; 0666: the
                # countdown refuses by the caller's credentials.
                os.chmod(os.path.join(self.folder, f"{countdown.pid}.sock"), socket_mode)
                for args in (["--cancel", str(countdown.pid)], ["--postpone", "5"], ["--status"]):
                    result = self.steer(*args, prefix=self.NOBODY)
                    self.assertEqual(result.returncode, 4, (args, result.stderr))
                self.assertIsNone(countdown.proc.poll())
        # Nothing was said where the countdown runs: it was not steered.
        self.assertTrue(countdown.out.endswith(PROMPT))
        self.assertEqual(self.steer("--cancel").returncode, 0)
        self.assertEqual(countdown.finish(), 0)


class HostileClients(SteerTestCase):
    def connect(self, pid):
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.connect(os.path.join(self.folder, f"{pid}.sock"))
        self.addCleanup(client.close)
        return client

    def answer(self, client):
        client.settimeout(30)
        data = b""
        while not data.endswith(b"\n"):
            chunk = client.recv(4096)
            if not chunk:
                break
            data += chunk
        return data

    def attack(self, pid):
        silent = [self.connect(pid) for _ in range(100)]
        garbage = self.connect(pid)
        garbage.sendall(b"\x00\xff GET / HTTP/1.1\r\n\r\n")
        oversized = self.connect(pid)
        oversized.sendall(b"nocto/1 postpone " + b"9" * 4096)
        flood = self.connect(pid)
        flood.setblocking(False)
        try:
            flood.send(b"x" * (1 << 20))
        except BlockingIOError:
            pass
        return silent, garbage, oversized

    def test_nothing_is_acted_on_and_a_good_request_still_gets_through(self):
        countdown = self.start()
        before = self.status()["countdowns"][0]["left_ms"]
        _, garbage, oversized = self.attack(countdown.pid)
        self.assertEqual(self.answer(garbage), b"nocto/1 bad-request\n")
        self.assertEqual(self.answer(oversized), b"nocto/1 bad-request\n")
        # While a hundred silent clients are still connected.
        after = self.status()["countdowns"]
        self.assertEqual([c["pid"] for c in after], [countdown.pid])
        self.assertLessEqual(after[0]["left_ms"], before)
        self.assertTrue(countdown.out.endswith(PROMPT))
        self.assertIsNone(countdown.proc.poll())
        self.assertEqual(self.power_calls(), [])

    def test_the_action_comes_at_its_time_under_attack(self):
        target = time.strftime("%H:%M:%S", time.localtime(time.time() + 4))
        countdown = self.start(target)
        self.attack(countdown.pid)
        self.assertTrue(countdown.wait_for(TIMES_UP, timeout=60), countdown.err)
        self.assertEqual(countdown.finish(), 0, countdown.err)
        self.assertEqual(self.power_calls(), ["LockSession"])
        # Nothing of the attack reached the console.
        self.assertNotIn(b"Postponed", countdown.out)
        self.assertNotIn(b"cancelled", countdown.out)


if __name__ == "__main__":
    unittest.main()
