"""nocto.exe under Wine with its standard streams on pipes: help, errors,
exit statuses and the exact bytes of what is written.

Under Wine, LockWorkStation is not implemented: "-t 0 -a lock" is a run whose
action fails, which shows the whole error path without acting on anything.
No other action is ever run.
"""

import datetime
import re
import subprocess
import unittest
import zoneinfo

from wine_harness import BANNER, NOCTO_BIN, WINE_RUN, env_with, run_piped, run_with_command_line

HELP = (
    "A Windows power management utility with countdown timer\n"
    "\n"
    "Usage: nocto.exe [OPTIONS] --time <TIME> --action <ACTION>\n"
    "\n"
    "Options:\n"
    "  -t, --time <TIME>       Time specification: either minutes (e.g., '30', '0' for immediate)"
    " or target time (e.g., '14:30', '2:30 PM')\n"
    "  -a, --action <ACTION>   Power action to execute [hibernate, sleep, shutdown, restart, logoff,"
    " lock]\n"
    "  -A, --ascii             Use ASCII characters only (no Unicode/emojis)\n"
    "  -f, --flush             Flush all file system buffers to disk before executing action"
    " (Admin required)\n"
    "      --after <PID|NAME>  Start the countdown only once this process has ended: a process id,"
    " or an executable name for every process of that name (may be given more than once)\n"
    "  -h, --help              Print help\n"
    "\n"
    "Steering a running countdown (each a command of its own):\n"
    "      --status [--json]           List this user's pending countdowns: process id, action, set time, time left, flush, user\n"
    "      --cancel [PID]              Cancel the countdown PID, or this user's only one\n"
    "      --postpone <MINUTES> [PID]  Move the end of the countdown PID, or of this user's only one, later by MINUTES\n"
    "      --version                   Print the version\n"
    "  Their exit status: 0 done, 1 failed, 2 bad request, 3 nothing pending, 4 refused\n"
)

# Wine's own message and code for LockWorkStation's failure
# (ERROR_CALL_NOT_IMPLEMENTED, Win32 error 120).
LOCK_ERROR = "Error executing power action: Call not implemented. (0x80070078)\n"

LOCK_SUMMARY = (
    "  Action : \U0001F512 Lock the workstation\n"
    "  Time   : \U0001F4C5 Immediate execution\n"
)


class Help(unittest.TestCase):
    def test_help_switches_print_the_help_on_standard_output(self):
        for switch in ("--help", "-h"):
            with self.subTest(switch=switch):
                result = run_piped([switch])
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.decode(), BANNER + HELP)
                self.assertEqual(result.stderr, b"")

    def test_no_arguments_show_the_help_on_standard_error(self):
        result = run_piped([])
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout.decode(), BANNER)
        self.assertEqual(result.stderr.decode(), HELP)

    def test_forced_colour_styles_the_help_even_on_a_pipe(self):
        result = run_piped(["--help"], env=env_with(CLICOLOR_FORCE="1"))
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"\x1b[", result.stdout)


class CommandLineErrors(unittest.TestCase):
    CASES = [
        (["-t", "abc", "-a", "lock"],
         "error: invalid value 'abc' for '--time <TIME>': Invalid input: 'abc'. Use either"
         " minutes (e.g., '30') or time (e.g., '14:30', '2:30 PM')\n"),
        (["--verbose"], "error: unexpected argument '--verbose' found\n"),
        (["-t", "30"],
         "error: the following required arguments were not provided:\n  --action <ACTION>\n"),
        (["-t", "30", "-a", "lock", "-t", "5"],
         "error: the argument '--time <TIME>' cannot be used multiple times\n"),
    ]

    def test_errors_go_to_standard_error_with_status_2(self):
        for args, first_lines in self.CASES:
            with self.subTest(args=args):
                result = run_piped(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout.decode(), BANNER)
                err = result.stderr.decode()
                self.assertTrue(err.startswith(first_lines), err)
                self.assertTrue(err.endswith("\nFor more information, try '--help'.\n"), err)
                self.assertNotIn("\x1b", err)

    def test_arguments_arrive_as_unicode(self):
        # The Kelvin sign lower-cases to "k": the word reaches the parser
        # through the UTF-16 command line intact.
        result = run_piped(["-t", "0", "-a", "LOC\u212a"])
        self.assertEqual(result.returncode, 1)
        self.assertIn(LOCK_SUMMARY.encode(), result.stdout)
        # A refused value is shown as typed, in UTF-8.
        result = run_piped(["-t", "0", "-a", "l\u00f6ck"])
        self.assertEqual(result.returncode, 2)
        self.assertIn("'l\u00f6ck'".encode(), result.stderr)


class WindowsCommandLine(unittest.TestCase):
    """Command lines as Windows hands them over (GetCommandLineW), split as
    the C runtime splits them."""

    def test_empty_command_line_takes_the_name_from_the_module(self):
        # No words at all: the help for an empty command line, with the
        # program's name from GetModuleFileNameW.
        result = run_with_command_line("")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout.decode(), BANNER)
        self.assertEqual(result.stderr.decode(), HELP)

    def test_unpaired_surrogate_is_invalid_unicode(self):
        result = run_with_command_line("nocto -t 0 -a lo\ud800ck")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout.decode(), BANNER)
        self.assertTrue(
            result.stderr.decode().startswith(
                "error: invalid UTF-8 was detected in one or more arguments\n"),
            result.stderr)

    def test_quotes_and_backslashes_split_as_the_c_runtime_does(self):
        cases = [
            # Quotes inside a word are dropped; the program's name keeps its
            # backslashes and its quoted blank.
            ('"C:\\Program Files\\nocto.exe" -t 0 -a "lo"ck', 1, LOCK_SUMMARY),
            # \" is a literal quote: the action word is lock" and refused.
            ('nocto -t 0 -a lock\\"', 2, "error: invalid value 'lock\"'"),
            # "" alone is an empty word: a refused empty time.
            ('nocto -a lock -t ""', 2, "error: invalid value '' for '--time <TIME>'"),
            # Characters outside the BMP arrive whole.
            ("nocto -t 0 -a \U0001F512", 2, "error: invalid value '\U0001F512'"),
        ]
        for command_line, status, text in cases:
            with self.subTest(command_line=command_line):
                result = run_with_command_line(command_line)
                self.assertEqual(result.returncode, status, result.stderr)
                output = (result.stdout + result.stderr).decode()
                self.assertIn(text, output)

    def test_program_name_in_messages_is_the_last_path_component(self):
        result = run_with_command_line('"C:\\Tools\\Nocto.EXE" -t 30')
        self.assertEqual(result.returncode, 2)
        self.assertIn("\nUsage: Nocto.EXE ", result.stderr.decode())


class FailingAction(unittest.TestCase):
    def test_immediate_lock_fails_with_wines_message_and_code(self):
        result = run_piped(["-t", "0", "-a", "lock"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            result.stdout,
            (
                BANNER
                + LOCK_SUMMARY
                + "  Flush Disk  : \U0001F6BD No\n\n"
                + "\u23F0 Executing \U0001F512 action immediately...\n"
            ).encode("utf-8"),
        )
        self.assertEqual(result.stderr, LOCK_ERROR.encode())

    def test_ascii_mode_writes_only_ascii(self):
        result = run_piped(["-A", "-t", "0", "-a", "lock"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            result.stdout.decode("ascii"),
            BANNER
            + "  Action :  [LOCK] Lock the workstation\n"
            + "  Time   :  Immediate execution\n"
            + "  Flush Disk  :  No\n\n"
            + " Executing  [LOCK] action immediately...\n",
        )
        self.assertEqual(result.stderr, LOCK_ERROR.encode())

    def test_flush_without_administrator_rights_fails_every_drive_and_still_acts(self):
        # Wine refuses to flush or open its drives (C: opens but cannot be
        # flushed; Z:, the Unix root, cannot be opened): every drive counts
        # as failed, the final count is 0, and the action is still attempted.
        result = run_piped(["-t", "0", "-f", "-a", "lock"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            result.stdout.decode(),
            BANNER
            + LOCK_SUMMARY
            + "  Flush Disk  : \U0001F6BD Yes\n\n"
            + "Flushing file system : \n"
            + "Flush completed for  : 0 drives\n\n"
            + "\u23F0 Executing \U0001F512 action immediately...\n",
        )
        self.assertEqual(result.stderr, LOCK_ERROR.encode())


class LocalClock(unittest.TestCase):
    """A clock time counts down from the local time of day, which Wine takes
    from the Unix time zone (TZ) and nocto.exe reads through
    GetSystemTimePreciseAsFileTime and GetTimeZoneInformationForYear."""

    ZONES = [
        "UTC",
        "Asia/Kolkata",  # +05:30, no daylight-saving time
        "America/New_York",  # daylight-saving time in summer
        "Australia/Sydney",  # daylight-saving time across the turn of the year
        "Pacific/Chatham",  # +12:45, daylight-saving time at 2:45
        "America/St_Johns",  # -03:30, daylight-saving time in summer
    ]

    def summary_for_target_in(self, zone, target):
        """The summary lines of a run with the clock time target in zone."""
        proc = subprocess.Popen(
            [WINE_RUN, NOCTO_BIN, "-A", "-t", target, "-a", "lock"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env_with(TZ=zone),
        )
        # The summary comes before the countdown, which is not waited for.
        try:
            lines = []
            for raw in proc.stdout:
                lines.append(raw.decode())
                if raw.startswith(b"  Flush Disk"):
                    break
        finally:
            proc.kill()
            _, err = proc.communicate()
        return "".join(lines), err

    def duration_for_target_in(self, zone, ahead_seconds):
        now = datetime.datetime.now(zoneinfo.ZoneInfo(zone))
        target = (now + datetime.timedelta(seconds=ahead_seconds)).strftime("%H:%M:%S")
        text, err = self.summary_for_target_in(zone, target)
        if not text:
            # Wine itself did not start the program (seen once in many runs
            # on a loaded machine); one more start tells that apart from a
            # program that writes nothing.
            text, err = self.summary_for_target_in(zone, target)
        self.assertIn(f"  Target Time :  {target}\n", text, err)
        match = re.search(r"  Duration    :  (\d+) minutes \((\d+) seconds\)\n", text)
        self.assertIsNotNone(match, text)
        minutes, seconds = int(match.group(1)), int(match.group(2))
        self.assertEqual(minutes, seconds // 60)
        return seconds

    def test_clock_time_is_read_in_the_local_time_zone(self):
        for zone in self.ZONES:
            with self.subTest(zone=zone):
                # Half an hour ahead; the few seconds the start of Wine takes
                # come off it.
                seconds = self.duration_for_target_in(zone, 1800)
                self.assertTrue(1780 <= seconds <= 1800, seconds)


if __name__ == "__main__":
    unittest.main()
