"""A whole run through the real binary: banner, summary and the road after it."""

import datetime
import os
import re
import signal
import subprocess
import time
import unittest

from harness import BANNER, BASE_ENV, NO_BUS_CHECK, NOCTO_BIN, run_piped

SUMMARY_LOCK_EMOJI = (
    "  Action : \U0001F512 Lock the workstation\n"
    "  Time   : \U0001F4C5 Immediate execution\n"
    "  Flush Disk  : \U0001F6BD No\n\n"
)


class ImmediateRun(unittest.TestCase):
    # The test bus does not exist, so the action fails: the run still shows
    # everything up to the action, and then the error line.

    def test_emoji_summary_and_notice_are_exact_utf8(self):
        result = run_piped(["-t", "0", "-a", "lock"])
        self.assertEqual(
            result.stdout.decode("utf-8"),
            BANNER + SUMMARY_LOCK_EMOJI + "\u23F0 Executing \U0001F512 action immediately...\n",
        )
        self.assertTrue(result.stderr.startswith(NO_BUS_CHECK + b"Error executing power action: "),
                        result.stderr)
        self.assertTrue(result.stderr.endswith(b"\n"))
        self.assertEqual(result.returncode, 1)

    def test_ascii_summary_has_no_byte_above_7f(self):
        result = run_piped(["--time=0", "--action=HIBERNATE", "--ascii"])
        self.assertEqual(
            result.stdout,
            (
                BANNER + "  Action :  [HIBERNATE] Hibernate the system\n"
                "  Time   :  Immediate execution\n"
                "  Flush Disk  :  No\n\n"
                " Executing  [HIBERNATE] action immediately...\n"
            ).encode("ascii"),
        )
        self.assertEqual(result.returncode, 1)

    def test_largest_minute_count_is_printed_as_typed(self):
        proc = subprocess.Popen(
            [NOCTO_BIN, "-t", "18446744073709551615", "-a", "sleep", "-A"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=BASE_ENV,
        )
        try:
            out = read_until(proc, b"Press Ctrl+C to cancel...\n\n")
            self.assertIn(b"  Time   :  18446744073709551615 minutes\n", out)
        finally:
            proc.send_signal(signal.SIGINT)
            proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0)

    def test_closed_standard_output_does_not_end_the_run(self):
        proc = subprocess.Popen(
            [NOCTO_BIN, "-t", "0", "-a", "lock"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=BASE_ENV,
        )
        proc.stdout.close()
        err = proc.stderr.read()
        proc.wait(timeout=10)
        # Not killed by SIGPIPE: it went on to the action and reported it.
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(err.startswith(NO_BUS_CHECK + b"Error executing power action: "), err)


def read_until(proc, needle, timeout=10):
    """Reads the child's standard output until needle has come."""
    data = b""
    deadline = time.monotonic() + timeout
    fd = proc.stdout.fileno()
    os.set_blocking(fd, False)
    while needle not in data:
        if time.monotonic() > deadline:
            raise AssertionError(f"{needle!r} not seen in {data!r}")
        try:
            chunk = os.read(fd, 4096)
        except BlockingIOError:
            time.sleep(0.02)
            continue
        if not chunk:
            break
        data += chunk
    return data


class CountdownRunInPipes(unittest.TestCase):
    def start(self, args):
        proc = subprocess.Popen(
            [NOCTO_BIN] + args,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=BASE_ENV,
        )
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def test_minutes_summary_then_prompt_then_cancel(self):
        proc = self.start(["-t", "30", "-a", "hibernate"])
        out = read_until(proc, b"Press Ctrl+C to cancel...\n\n")
        proc.send_signal(signal.SIGINT)
        rest, err = proc.communicate(timeout=10)
        self.assertEqual(
            (out + rest).decode("utf-8"),
            BANNER + "  Action : \U0001F4A4 Hibernate the system\n"
            "  Time   : \U0001F4C5 30 minutes\n"
            "  Flush Disk  : \U0001F6BD No\n\n"
            "Press Ctrl+C to cancel...\n\n"
            "\n\nOperation cancelled by user.\n",
        )
        self.assertEqual(proc.returncode, 0)

    def test_clock_summary_shows_target_and_duration(self):
        proc = self.start(["-t", "2:30 pm", "-a", "restart", "-f"])
        out = read_until(proc, b"Press Ctrl+C to cancel...\n\n").decode("utf-8")
        proc.send_signal(signal.SIGINT)
        proc.communicate(timeout=10)
        match = re.search(
            r"  Action      : \U0001F504 Restart the system\n"
            r"  Target Time : \U0001F550 14:30:00\n"
            r"  Duration    : \U0001F4C5 (\d+) minutes \((\d+) seconds\)\n"
            r"  Flush Disk  : \U0001F6BD Yes\n\n",
            out,
        )
        self.assertIsNotNone(match, out)
        minutes, seconds = int(match.group(1)), int(match.group(2))
        self.assertTrue(1 <= seconds <= 86400)
        self.assertEqual(minutes, seconds // 60)
        self.assertEqual(proc.returncode, 0)

    def test_a_run_stopped_across_the_set_time_refuses_to_act(self):
        # Stopped (SIGSTOP) from the prompt until well past the set time,
        # then let go: the countdown finds the end long passed without any
        # sleep of the machine, and refuses the action.
        target = datetime.datetime.now() + datetime.timedelta(seconds=5)
        target_text = target.strftime("%H:%M:%S")
        proc = self.start(["-t", target_text, "-a", "lock"])
        read_until(proc, b"Press Ctrl+C to cancel...\n\n")
        proc.send_signal(signal.SIGSTOP)
        self.assertLess(datetime.datetime.now(), target.replace(microsecond=0),
                        "stopped only after the set time: the machine is too slow for this test")
        # More than the 5 s a step may be late past the set time.
        time.sleep(max(0.0, (target - datetime.datetime.now()).total_seconds()) + 7)
        proc.send_signal(signal.SIGCONT)
        rest, err = proc.communicate(timeout=20)
        self.assertNotIn(b"Time's up", rest)
        # The last line; the warning that the bus (which does not exist)
        # could not keep the machine awake comes from a thread of its own,
        # before it or not at all.
        self.assertTrue(err.decode("utf-8").endswith(
            "Not executing: the system was asleep or stopped at the set time ("
            + target_text + ")\n"), err)
        self.assertEqual(err.count(b"\n"), err.count(b"Warning: ") + 1, err)
        self.assertEqual(proc.returncode, 1)


class InheritedSignalDispositions(unittest.TestCase):
    """What the program starting nocto set up for the cancel signals.

    nohup ignores SIGHUP so that a closing terminal leaves the countdown
    alone; that ignore must stay. A shell ignores SIGINT for its background
    jobs, but `kill -INT` from elsewhere must still call the countdown off.
    """

    CASES = [
        # (signal ignored by the parent, signal sent, cancels)
        (signal.SIGHUP, signal.SIGHUP, False),
        (None, signal.SIGHUP, True),
        (signal.SIGINT, signal.SIGINT, True),
        (signal.SIGTERM, signal.SIGTERM, True),
    ]

    def test_only_an_ignored_sighup_stays_ignored(self):
        for ignored, sent, cancels in self.CASES:
            with self.subTest(ignored=ignored, sent=sent):

                def setup(ignored=ignored):
                    if ignored is not None:
                        signal.signal(ignored, signal.SIG_IGN)

                proc = subprocess.Popen(
                    [NOCTO_BIN, "-t", "30", "-a", "lock"],
                    stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    env=BASE_ENV,
                    preexec_fn=setup,
                )
                self.addCleanup(lambda p=proc: p.poll() is None and p.kill())
                read_until(proc, b"Press Ctrl+C to cancel...\n\n")
                proc.send_signal(sent)
                if cancels:
                    rest, _ = proc.communicate(timeout=10)
                    self.assertEqual(rest, b"\n\nOperation cancelled by user.\n")
                    self.assertEqual(proc.returncode, 0)
                    continue
                # Well over one 500 ms step of the countdown: a cancel would
                # have ended it by now.
                time.sleep(1.5)
                self.assertIsNone(proc.poll())
                proc.send_signal(signal.SIGINT)
                rest, _ = proc.communicate(timeout=10)
                self.assertEqual(rest, b"\n\nOperation cancelled by user.\n")
                self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
