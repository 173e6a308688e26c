"""Steering a running nocto.exe from another one under Wine: --status,
--postpone and --cancel over the countdown's named pipe, and hostile clients
that change nothing.

Every countdown runs with its streams on pipes, with the pipe names of this
test file's own (NOCTO_PIPE_PREFIX, set by wine_harness), so that no command
can reach a countdown of another test. The only action is lock, which Wine
does not implement.
"""

import json
import re
import subprocess
import time
import unittest

from wine_harness import (
    NOCTO_BIN,
    PIPE_CLIENT,
    WINE_RUN,
    PipedProcess,
    check_setup,
    env_with,
    run_piped,
)

PROMPT = b"Press Ctrl+C to cancel...\n\n"
TIMES_UP = b"Time's up!"
# Wine's message for LockWorkStation, which it does not implement.
LOCK_ERROR = b"Error executing power action: Call not implemented. (0x80070078)\n"


class Countdown(PipedProcess):
    """nocto.exe counting down with its streams on pipes."""

    def __init__(self, args):
        check_setup()
        super().__init__([WINE_RUN, NOCTO_BIN] + args, env_with(), timeout=60)


class SteerTestCase(unittest.TestCase):
    def start(self, time_arg="5"):
        countdown = Countdown(["-t", time_arg, "-a", "lock"])
        self.addCleanup(countdown.close)
        self.assertTrue(countdown.wait_for(PROMPT), countdown.err)
        # Listening before the prompt; no warning that it is not.
        self.assertNotIn(b"cannot reach", countdown.err)
        return countdown

    def steer(self, *args):
        return run_piped(list(args), env=env_with())

    def status(self):
        result = self.steer("--status", "--json")
        self.assertIn(result.returncode, (0, 3), result.stderr)
        return json.loads(result.stdout)

    def only_pid(self):
        countdowns = self.status()["countdowns"]
        self.assertEqual(len(countdowns), 1, countdowns)
        return countdowns[0]["pid"]


class StatusPostponeCancel(SteerTestCase):
    def test_status_describes_the_countdown_in_json_and_text(self):
        self.start()
        document = self.status()
        self.assertEqual(document["version"], 1)
        self.assertEqual(len(document["countdowns"]), 1)
        entry = document["countdowns"][0]
        self.assertIsInstance(entry["pid"], int)
        self.assertEqual(entry["action"], "lock")
        self.assertFalse(entry["flush"])
        self.assertIsNone(entry["target"])
        self.assertTrue(entry["user"])
        self.assertTrue(0 < entry["left_ms"] <= 300_000, entry)
        self.assertEqual(entry["left_seconds"], entry["left_ms"] // 1000)
        self.assertRegex(entry["set_utc"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertRegex(entry["set_local"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
        text = self.steer("--status")
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertRegex(
            text.stdout.decode(),
            rf"^PID {entry['pid']}: lock at .* left, flush no, started by {re.escape(entry['user'])}\n$")

    def test_postpone_moves_the_end_by_a_minute_and_says_so_where_it_runs(self):
        countdown = self.start()
        before_asked = time.monotonic()
        before = self.status()["countdowns"][0]
        postponed = self.steer("--postpone", "1")
        after = self.status()["countdowns"][0]["left_ms"]
        after_answered = time.monotonic()
        self.assertEqual(postponed.returncode, 0, postponed.stderr)
        self.assertRegex(postponed.stdout.decode(),
                         rf"^Postponed lock \(pid {before['pid']}\) by 1 minute: \d+:\d\d left\.\n$")
        # The end moved 60 s later: what the countdown counted between the
        # two answers is 60 s less than the change in time left, and no more
        # than the test saw pass around them.
        counted_ms = before["left_ms"] + 60_000 - after
        self.assertGreaterEqual(counted_ms, 0)
        self.assertLessEqual(counted_ms, (after_answered - before_asked) * 1000 + 1)
        self.assertTrue(countdown.wait_for(b"Postponed by 1 minute by "), countdown.out)
        self.assertLess(countdown.out.index(PROMPT), countdown.out.index(b"Postponed by 1 minute"))
        self.assertRegex(countdown.out.decode(),
                         rf"Postponed by 1 minute by {re.escape(before['user'])} \(pid \d+\)\.\n")

    def test_cancel_ends_it_with_status_0_and_no_action(self):
        countdown = self.start()
        pid = self.only_pid()
        cancelled = self.steer("--cancel")
        self.assertEqual(cancelled.returncode, 0, cancelled.stderr)
        self.assertEqual(cancelled.stdout.decode(), f"Cancelled lock (pid {pid}).\n")
        self.assertEqual(countdown.finish(), 0, countdown.err)
        self.assertRegex(countdown.out.decode(), r"\n\nOperation cancelled by .+ \(pid \d+\)\.\n$")
        self.assertNotIn(TIMES_UP, countdown.out)
        self.assertNotIn(b"Error executing power action", countdown.err)
        # Gone with the countdown.
        nothing = self.steer("--status")
        self.assertEqual(nothing.returncode, 3, nothing.stderr)
        self.assertEqual(nothing.stdout, b"No countdown is pending.\n")
        self.assertEqual(self.steer("--cancel").returncode, 3)

    def test_with_several_a_pid_is_needed(self):
        first = self.start()
        first_pid = self.only_pid()
        second = self.start()
        pids = [c["pid"] for c in self.status()["countdowns"]]
        self.assertEqual(len(pids), 2, pids)
        second_pid = next(p for p in pids if p != first_pid)
        refused = self.steer("--cancel")
        self.assertEqual(refused.returncode, 4, refused.stderr)
        self.assertIn(f"PID {first_pid}: lock".encode(), refused.stderr)
        self.assertIn(f"PID {second_pid}: lock".encode(), refused.stderr)
        self.assertEqual(self.steer("--cancel", str(second_pid)).returncode, 0)
        self.assertEqual(second.finish(), 0)
        self.assertIsNone(first.proc.poll())
        self.assertEqual(self.steer("--cancel").returncode, 0)
        self.assertEqual(first.finish(), 0)

    def test_another_prefix_reaches_nothing(self):
        countdown = self.start()
        elsewhere = run_piped(["--status"], env=env_with(NOCTO_PIPE_PREFIX="nocto-test-elsewhere"))
        self.assertEqual(elsewhere.returncode, 3, elsewhere.stderr)
        self.assertIsNone(countdown.proc.poll())
        # A value that could reach no pipe at all is refused, never taken for
        # the names people's countdowns use.
        bad = run_piped(["--status"], env=env_with(NOCTO_PIPE_PREFIX="a\\b"))
        self.assertEqual(bad.returncode, 1)
        self.assertEqual(
            bad.stderr,
            b"Error: NOCTO_PIPE_PREFIX must be 1 to 64 ASCII letters, digits, '-', '_' or '.'\n")


@unittest.skipUnless(PIPE_CLIENT, "NOCTO_PIPE_CLIENT is not set (run through ctest)")
class HostileClients(SteerTestCase):
    def client(self, pid, mode, value):
        """Starts nocto_pipe_client; returns it once it has connected."""
        # Unbuffered: communicate() reads the pipe itself, so replies that a
        # buffered readline() took in with "connected" would be lost.
        proc = subprocess.Popen(
            [WINE_RUN, PIPE_CLIENT, str(pid), mode, str(value)],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env_with(),
            bufsize=0,
        )

        def end():
            if proc.poll() is None:
                proc.kill()
            proc.communicate()

        self.addCleanup(end)
        self.assertEqual(proc.stdout.readline(), b"connected\n", proc.stderr)
        return proc

    def replies(self, proc):
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err)
        return out.decode().splitlines()

    def attack(self, pid):
        silent = self.client(pid, "silent", 100)
        garbage = self.client(pid, "send", r"\x00\xff GET / HTTP/1.1\x0d\x0a\x0d\x0a")
        oversized = self.client(pid, "send", "nocto/1 postpone " + "9" * 4096)
        flood = self.client(pid, "flood", 1 << 20)
        return silent, garbage, oversized, flood

    def test_nothing_is_acted_on_and_a_good_request_still_gets_through(self):
        countdown = self.start()
        pid = self.only_pid()
        before = self.status()["countdowns"][0]["left_ms"]
        silent, garbage, oversized, flood = self.attack(pid)
        self.assertEqual(self.replies(garbage), ["reply 0: nocto/1 bad-request\\x0a"])
        self.assertEqual(self.replies(oversized), ["reply 0: nocto/1 bad-request\\x0a"])
        self.assertEqual(self.replies(flood), ["reply 0: nocto/1 bad-request\\x0a"])
        after = self.status()["countdowns"]
        self.assertEqual([c["pid"] for c in after], [pid])
        self.assertLessEqual(after[0]["left_ms"], before)
        # The silent ones are dropped without a word.
        self.assertEqual(self.replies(silent), [f"reply {i}: " for i in range(100)])
        self.assertTrue(countdown.out.endswith(PROMPT), countdown.out)
        self.assertIsNone(countdown.proc.poll())
        self.assertEqual(self.steer("--cancel").returncode, 0)
        self.assertEqual(countdown.finish(), 0)
        self.assertNotIn(TIMES_UP, countdown.out)

    def test_the_action_comes_at_its_time_under_attack(self):
        target = time.strftime("%H:%M:%S", time.localtime(time.time() + 15))
        countdown = self.start(target)
        self.attack(self.only_pid())
        self.assertTrue(countdown.wait_for(TIMES_UP, timeout=60), countdown.err)
        self.assertEqual(countdown.finish(), 1, countdown.err)
        self.assertIn(LOCK_ERROR, countdown.err)
        # Nothing of the attack reached the console.
        self.assertNotIn(b"Postponed", countdown.out)
        self.assertNotIn(b"cancelled", countdown.out)


if __name__ == "__main__":
    unittest.main()
