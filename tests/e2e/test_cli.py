"""End-to-end tests of the command line: help, every error kind, colour."""

import os
import re
import subprocess
import tempfile
import unittest

from harness import BANNER, BASE_ENV, NOCTO_BIN, PtySession, env_with, run_piped

PROG = os.path.basename(NOCTO_BIN)

HELP = (
    "A Windows power management utility with countdown timer\n"
    "\n"
    f"Usage: {PROG} [OPTIONS] --time <TIME> --action <ACTION>\n"
    "\n"
    "Options:\n"
    "  -t, --time <TIME>       Time specification: either minutes (e.g., '30', '0' for immediate)"
    " or target time (e.g., '14:30', '2:30 PM')\n"
    "  -a, --action <ACTION>   Power action to execute"
    " [hibernate, sleep, shutdown, restart, logoff, lock]\n"
    "  -A, --ascii             Use ASCII characters only (no Unicode/emojis)\n"
    "  -f, --flush             Flush all file system buffers to disk before executing action"
    " (Admin required)\n"
    "      --after <PID|NAME>  Start the countdown only once this process has ended: a process id,"
    " or an executable name for every process of that name (may be given more than once)\n"
    "  -c, --check             Check that the action can run, then exit (0 if it can, 1 if not)"
    " without waiting or acting\n"
    "      --force             Windows: close applications with unsaved work without asking, and"
    " sign other users out (shutdown, restart, logoff)\n"
    "  -h, --help              Print help\n"
    "\n"
    "Steering a running countdown (each a command of its own):\n"
    "      --status [--json]           List this user's pending countdowns: process id, action, set time, time left, flush, user\n"
    "      --cancel [PID]              Cancel the countdown PID, or this user's only one\n"
    "      --postpone <MINUTES> [PID]  Move the end of the countdown PID, or of this user's only one, later by MINUTES\n"
    "      --version                   Print the version\n"
    "  Their exit status: 0 done, 1 failed, 2 bad request, 3 nothing pending, 4 refused\n"
)

USAGE = f"\n\nUsage: {PROG} [OPTIONS] --time <TIME> --action <ACTION>"
USAGE_GIVEN = f"\n\nUsage: {PROG} --time <TIME> --action <ACTION>"
MORE = "\n\nFor more information, try '--help'.\n"

ESC = b"\x1b["
SGR = re.compile(rb"\x1b\[[0-9;]*m")


class NoArguments(unittest.TestCase):
    def test_banner_then_help_on_standard_error_status_2(self):
        result = run_piped([])
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout.decode(), BANNER)
        self.assertEqual(result.stderr.decode(), HELP)


class Help(unittest.TestCase):
    def test_help_on_standard_output_status_0(self):
        for args in (["-h"], ["--help"], ["-A", "--help"], ["-h", "--bogus"]):
            with self.subTest(args=args):
                result = run_piped(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.decode(), BANNER + HELP)
                self.assertEqual(result.stderr, b"")


# Errors whose outcome does not depend on how the time and action values are
# interpreted.
SCANNER_ERRORS = [
    (
        ["--tme", "30"],
        "error: unexpected argument '--tme' found\n\n"
        "  tip: a similar argument exists: '--time'" + USAGE_GIVEN + MORE,
    ),
    (["--foo"], "error: unexpected argument '--foo' found" + USAGE + MORE),
    (["--TIME", "30"], "error: unexpected argument '--TIME' found" + USAGE + MORE),
    (["--verbose"], "error: unexpected argument '--verbose' found" + USAGE + MORE),
    (["-V"], "error: unexpected argument '-V' found" + USAGE + MORE),
    (["-Ax"], "error: unexpected argument '-x' found" + USAGE + MORE),
    (["-", "x"], "error: unexpected argument '-' found" + USAGE + MORE),
    (["-A", "--", "-f"], "error: unexpected argument '-f' found" + USAGE + MORE),
    (
        ["-t"],
        "error: a value is required for '--time <TIME>' but none was supplied" + MORE,
    ),
    (
        ["-t", "-a", "lock"],
        "error: a value is required for '--time <TIME>' but none was supplied" + MORE,
    ),
    (
        ["--action"],
        "error: a value is required for '--action <ACTION>' but none was supplied" + MORE,
    ),
    (
        ["-A"],
        "error: the following required arguments were not provided:\n"
        "  --time <TIME>\n  --action <ACTION>" + USAGE_GIVEN + " --ascii" + MORE,
    ),
    (
        ["-A", "-A", "-t", "30", "-a", "lock"],
        "error: the argument '--ascii' cannot be used multiple times" + USAGE + MORE,
    ),
    (
        ["-a", "--time", "30"],
        "error: a value is required for '--action <ACTION>' but none was supplied" + MORE,
    ),
    (
        ["--ascii=yes"],
        "error: unexpected value 'yes' for '--ascii' found; no more were expected"
        + USAGE_GIVEN
        + " --ascii"
        + MORE,
    ),
    (
        ["--flush="],
        "error: unexpected value '' for '--flush' found; no more were expected"
        + USAGE_GIVEN
        + " --flush"
        + MORE,
    ),
]

INVALID_UTF8 = "error: invalid UTF-8 was detected in one or more arguments" + USAGE + MORE

TIME_HINT = "Use either minutes (e.g., '30') or time (e.g., '14:30', '2:30 PM')"
ACTIONS = "Valid actions are: hibernate, sleep, shutdown, restart, logoff, lock"

# Errors that need the value parsers to accept or refuse a value.
VALUE_ERRORS = [
    (
        ["-t", "abc", "-a", "lock"],
        f"error: invalid value 'abc' for '--time <TIME>': Invalid input: 'abc'. {TIME_HINT}"
        + MORE,
    ),
    (
        ["--time=", "-a", "lock"],
        f"error: invalid value '' for '--time <TIME>': Invalid input: ''. {TIME_HINT}" + MORE,
    ),
    (
        ["-t", "30", "-a", "Nap"],
        f"error: invalid value 'Nap' for '--action <ACTION>': Invalid action: Nap. {ACTIONS}"
        + MORE,
    ),
    (
        ["-t", "30"],
        "error: the following required arguments were not provided:\n  --action <ACTION>"
        + USAGE
        + MORE,
    ),
    (
        ["-a", "lock", "-f"],
        "error: the following required arguments were not provided:\n  --time <TIME>"
        + USAGE_GIVEN
        + " --flush"
        + MORE,
    ),
    (
        ["-t", "30", "-a", "lock", "extra"],
        "error: unexpected argument 'extra' found" + USAGE + MORE,
    ),
    (
        ["-t", "30", "--time", "30"],
        "error: the argument '--time <TIME>' cannot be used multiple times" + USAGE + MORE,
    ),
]


class Errors(unittest.TestCase):
    def check(self, args, text):
        result = run_piped(args)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout.decode(), BANNER)
        self.assertEqual(result.stderr.decode(), text)

    def test_scanner_errors(self):
        for args, text in SCANNER_ERRORS:
            with self.subTest(args=args):
                self.check(args, text)

    def test_value_errors(self):
        # Needs the real time and action parsers.
        for args, text in VALUE_ERRORS:
            with self.subTest(args=args):
                self.check(args, text)

    def test_argument_that_is_not_utf8(self):
        for args in ([b"-t", b"\xff", b"-a", b"lock"], [b"-a", b"l\xc3"], [b"\xed\xa0\x80"]):
            with self.subTest(args=args):
                self.check(args, INVALID_UTF8)

    def test_help_after_a_complete_command(self):
        # Needs the real time and action parsers.
        result = run_piped(["-t", "30", "-a", "lock", "--help"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), BANNER + HELP)
        self.assertEqual(result.stderr, b"")

    def test_first_error_wins_over_later_help(self):
        self.check(["--foo", "-h"], "error: unexpected argument '--foo' found" + USAGE + MORE)


def terminal_text(output):
    return output.replace(b"\r\n", b"\n")


class Colour(unittest.TestCase):
    def run_on_terminal(self, args, env=None, **files):
        with PtySession(args, cols=200, rows=40, env=env, **files) as session:
            status = session.wait()
            return status, terminal_text(session.output)

    def test_styled_on_a_terminal(self):
        status, output = self.run_on_terminal(["--tme"])
        self.assertEqual(status, 2)
        self.assertIn(b"\x1b[1;31merror:\x1b[0m", output)
        self.assertIn(b"\x1b[32mtip:\x1b[0m", output)
        self.assertIn(b"'\x1b[33m--tme\x1b[0m'", output)
        plain = SGR.sub(b"", output).decode()
        self.assertEqual(
            plain,
            BANNER
            + "error: unexpected argument '--tme' found\n\n"
            "  tip: a similar argument exists: '--time'" + USAGE_GIVEN + MORE,
        )

    def test_help_styled_on_a_terminal(self):
        status, output = self.run_on_terminal(["-h"])
        self.assertEqual(status, 0)
        self.assertIn(b"\x1b[1;4mOptions:\x1b[0m", output)
        self.assertEqual(SGR.sub(b"", output).decode(), BANNER + HELP)

    def test_plain_on_a_terminal_when_asked(self):
        for env in (
            env_with(NO_COLOR="1"),
            env_with(NO_COLOR="1", CLICOLOR_FORCE="1"),
            env_with(CLICOLOR="0"),
            env_with(TERM="dumb"),
        ):
            with self.subTest(env={k: env.get(k) for k in ("NO_COLOR", "CLICOLOR", "TERM")}):
                status, output = self.run_on_terminal(["--tme"], env=env)
                self.assertEqual(status, 2)
                self.assertNotIn(ESC, output)

    def test_dumb_terminal_styled_on_ci(self):
        status, output = self.run_on_terminal(["--tme"], env=env_with(TERM="dumb", CI="true"))
        self.assertEqual(status, 2)
        self.assertIn(ESC, output)

    def test_plain_in_a_pipe_unless_forced(self):
        result = run_piped(["--tme"])
        self.assertNotIn(ESC, result.stderr)
        forced = run_piped(["--tme"], env=env_with(CLICOLOR_FORCE="1"))
        self.assertIn(b"\x1b[1;31merror:\x1b[0m", forced.stderr)

    def test_redirected_stream_plain_while_terminal_styled(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "err.txt")
            status, output = self.run_on_terminal(["--tme"], stderr_file=path)
            self.assertEqual(status, 2)
            with open(path, "rb") as f:
                err = f.read()
            self.assertNotIn(ESC, err)
            self.assertTrue(err.startswith(b"error: unexpected argument '--tme' found"))
            self.assertEqual(terminal_text(output).decode(), BANNER)

            path = os.path.join(tmp, "out.txt")
            status, output = self.run_on_terminal(["--help"], stdout_file=path)
            self.assertEqual(status, 0)
            with open(path, "rb") as f:
                self.assertEqual(f.read().decode(), BANNER + HELP)


class AnswerThatCannotBeWritten(unittest.TestCase):
    """The help is the whole answer: when standard output cannot take it, the
    run fails, so that a script can tell."""

    def test_help_on_a_full_or_closed_standard_output_ends_with_status_1(self):
        for where in ("full", "closed"):
            with self.subTest(where=where):
                with open("/dev/full", "wb") as full:
                    result = subprocess.run(
                        [NOCTO_BIN, "--help"], stdin=subprocess.DEVNULL,
                        stdout=full if where == "full" else None,
                        stderr=subprocess.PIPE, env=BASE_ENV, timeout=30,
                        preexec_fn=(lambda: os.close(1)) if where == "closed" else None)
                self.assertEqual((result.returncode, result.stderr), (1, b""))

    def test_usage_error_keeps_its_own_status(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([NOCTO_BIN, "--tme"], stdin=subprocess.DEVNULL, stdout=full,
                                    stderr=subprocess.PIPE, env=BASE_ENV, timeout=30)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"unexpected argument", result.stderr)


if __name__ == "__main__":
    unittest.main()
