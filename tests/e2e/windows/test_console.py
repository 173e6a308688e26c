"""nocto.exe in a real Wine console (drawn in a tmux pane): the countdown
line read back from the screen, Ctrl+C cancelling the countdown, and the
console modes left as they were found.

The action is lock, which Wine does not implement; and every run here is
cancelled before the countdown ends anyway.
"""

import os
import re
import tempfile
import time
import unittest

from wine_harness import (CONSOLE_MODES, ConsoleSession, NOCTO_BIN, env_with, require_tool,
                          windows_path)

COLS = 100
ASCII_LINE = re.compile(r"^[|/\\-] \[(#*>?-*)\]   (\d+):(\d\d) remaining$")


def countdown_row(rows):
    return next((row for row in rows if "remaining" in row), None)


class Countdown(unittest.TestCase):
    """The countdown line on a Wine console.

    Wine's console (8.0) accepts ENABLE_VIRTUAL_TERMINAL_PROCESSING but does
    not interpret escape sequences: it stores their bytes as characters,
    which makes it wrap a coloured line early and lose track of the cursor,
    while the terminal behind it still shows the colours. The geometry of
    the line is therefore checked without colour (NO_COLOR), where the line
    is moved and blanked with console calls, as on a Windows console without
    escape sequences; with colour, only that the colours reach the screen
    and that Ctrl+C still cancels.
    """

    def setUp(self):
        require_tool(self, "tmux")

    def test_line_fills_the_console_and_ctrl_c_cancels(self):
        with ConsoleSession(["-A", "-t", "1", "-a", "lock"], cols=COLS,
                            env=env_with(NO_COLOR="1")) as console:
            rows = console.wait_for(countdown_row)
            self.assertIsNotNone(rows, "no countdown line:\n" + "\n".join(console.screen()))
            self.assertIn("Press Ctrl+C to cancel...", rows)
            line = countdown_row(rows)
            match = ASCII_LINE.match(line)
            self.assertIsNotNone(match, repr(line))
            # The bar takes what the rest of the line leaves of the console's
            # width; the message ends in two blanks, which the screen keeps
            # as empty cells.
            self.assertEqual(len(line) + 2, COLS, repr(line))
            self.assertEqual((match.group(2), match.group(3)[0]), ("0", "5"))
            # Redrawn in place: one countdown row, on the row below the empty
            # line that follows the prompt.
            prompt = rows.index("Press Ctrl+C to cancel...")
            self.assertEqual(rows.index(line), prompt + 2, rows)
            self.assertEqual(sum("remaining" in row for row in rows), 1, rows)
            self.assertFalse(console.cursor_visible(), "cursor shown during the countdown")

            # The line moves on: the spinner turns and the bar fills.
            later = console.wait_for(lambda rows: (countdown_row(rows) or line) != line, timeout=5)
            self.assertIsNotNone(later, "the line was not redrawn")

            console.send_keys("C-c")
            self.assertEqual(console.exit_status(), 0)
            rows = console.screen()
            # The message goes below the line, which stays as it was last
            # drawn: clearing the line blanks the row the message has left
            # the cursor on.
            self.assertIn("Operation cancelled by user.", rows)
            self.assertEqual(sum("remaining" in row for row in rows), 1, rows)
            self.assertLess(rows.index(countdown_row(rows)),
                            rows.index("Operation cancelled by user."), rows)
            self.assertFalse(any("Time's up" in row for row in rows), rows)
            self.assertTrue(console.cursor_visible(), "cursor not shown again")

    def test_output_redirected_draws_the_line_and_hides_the_cursor(self):
        # The cursor belongs to the console the line is drawn on (standard
        # error), whatever standard output is: no warning, and the cursor is
        # hidden while the line is shown.
        with tempfile.TemporaryDirectory() as tmp:
            out_file = os.path.join(tmp, "out.txt")
            with ConsoleSession(["-A", "-t", "1", "-a", "lock"], cols=COLS,
                                env=env_with(NO_COLOR="1"), stdout_file=out_file) as console:
                rows = console.wait_for(countdown_row)
                if rows is None:
                    with open(out_file, "rb") as f:
                        self.fail("no countdown line:\n" + "\n".join(console.screen()) +
                                  "\nstandard output: " + repr(f.read()))
                self.assertRegex(countdown_row(rows), ASCII_LINE)
                self.assertFalse(any("cursor" in row for row in rows), rows)
                self.assertFalse(console.cursor_visible(), "cursor shown during the countdown")
                console.send_keys("C-c")
                self.assertEqual(console.exit_status(), 0)
                rows = [row for row in console.screen() if row]
                self.assertEqual(rows[-1], "[exit 0]", rows)
                self.assertFalse(any("Warning" in row for row in rows), rows)
                # Wine 8's console, drawn on a terminal, leaves pieces of the
                # last frame on the pane when the line is blanked while its
                # cursor is hidden (seen with Wine 8); the blanking
                # itself is checked by the unit tests of the line.
                self.assertTrue(console.cursor_visible(), "cursor not shown again")
                with open(out_file, "rb") as f:
                    text = f.read().decode()
            self.assertTrue(text.endswith(
                "Press Ctrl+C to cancel...\n\n\n\nOperation cancelled by user.\n"), text)

    def test_input_redirected_still_draws_the_line_and_ctrl_c_cancels(self):
        # Standard input from /dev/null (NUL to Windows): the input mode is
        # changed through the console's own input, and Ctrl+C typed on the
        # console still cancels.
        with ConsoleSession(["-A", "-t", "1", "-a", "lock"], cols=COLS,
                            env=env_with(NO_COLOR="1"), stdin_file="/dev/null") as console:
            rows = console.wait_for(countdown_row)
            self.assertIsNotNone(rows, "no countdown line:\n" + "\n".join(console.screen()))
            self.assertRegex(countdown_row(rows), ASCII_LINE)
            console.send_keys("C-c")
            self.assertEqual(console.exit_status(), 0)
            rows = console.screen()
            self.assertIn("Operation cancelled by user.", rows)
            self.assertFalse(any("Warning" in row for row in rows), rows)

    def test_unicode_line(self):
        with ConsoleSession(["-t", "5", "-a", "lock"], cols=COLS,
                            env=env_with(NO_COLOR="1")) as console:
            rows = console.wait_for(countdown_row)
            self.assertIsNotNone(rows, "no countdown line:\n" + "\n".join(console.screen()))
            line = countdown_row(rows)
            self.assertRegex(line, r"^[\u2800-\u28ff] \[[\u2588-\u258f]+\] \u23f1")
            self.assertTrue(line.endswith("  4:59 remaining") or line.endswith("  4:58 remaining"),
                            repr(line))
            # Read again with escapes: a capture that falls while Wine redraws
            # the line may miss it, so wait for one that has it.
            escaped = console.wait_for(countdown_row, escapes=True)
            self.assertIsNotNone(escaped, "\n".join(console.screen()))
            self.assertNotIn("\x1b[", countdown_row(escaped))
            console.send_keys("C-c")
            self.assertEqual(console.exit_status(), 0)

    def test_colours_reach_the_screen_and_ctrl_c_cancels(self):
        with ConsoleSession(["-A", "-t", "5", "-a", "lock"], cols=COLS,
                            env=env_with(TERM="xterm-256color")) as console:
            self.assertIsNotNone(console.wait_for(countdown_row))
            coloured = "\n".join(console.screen(escapes=True))
            # The spinner green, the bar cyan with its empty cells blue.
            for colour in ("32", "36", "34"):
                self.assertRegex(coloured, "\x1b\\[([0-9;]*;)?" + colour + "[;m]")
            console.send_keys("C-c")
            # Cancelled (the lock would fail with 1). In colour, Wine's drawing
            # of the rows cannot be trusted for text (see above): on a busy
            # machine it once lost the message, which the cases without colour
            # read.
            self.assertEqual(console.exit_status(), 0)


class ConsoleText(unittest.TestCase):
    """Text on a Wine console, whose output code page (437) is not UTF-8:
    nocto.exe converts it to UTF-16 for WriteConsoleW, so it shows as
    Unicode instead of as the UTF-8 bytes read in code page 437."""

    def setUp(self):
        require_tool(self, "tmux")

    def test_immediate_run_shows_unicode_and_the_error(self):
        with ConsoleSession(["-t", "0", "-a", "lock"], cols=COLS) as console:
            self.assertEqual(console.exit_status(), 1)
            rows = console.screen()
            self.assertTrue(any(r.startswith("\u23f0 Executing ") for r in rows), rows)
            self.assertTrue(any(r.startswith("  Time   : \U0001F4C5 Immediate") or
                                # Wine's console shows a character outside the
                                # BMP as two cells of its surrogates.
                                r.startswith("  Time   : ") and "Immediate execution" in r
                                for r in rows), rows)
            self.assertIn("Error executing power action: Call not implemented. (0x80070078)", rows)
            self.assertFalse(any("\u0393" in r for r in rows), rows)  # UTF-8 read as 437

    def test_utf8_code_page_console_shows_unicode(self):
        # A console switched to UTF-8 (chcp 65001) takes the UTF-8 bytes.
        script = f"chcp 65001 >nul & {windows_path(NOCTO_BIN)} -t 0 -a lock"
        with ConsoleSession(["/c", script], cols=COLS, program="cmd") as console:
            self.assertEqual(console.exit_status(), 1)
            rows = console.screen()
            self.assertTrue(any(r.startswith("\u23f0 Executing ") for r in rows), rows)
            self.assertIn("Error executing power action: Call not implemented. (0x80070078)", rows)

    def test_help_is_styled_on_the_console(self):
        usage = "Usage: nocto.exe [OPTIONS] --time <TIME> --action <ACTION>"
        with ConsoleSession(["-h"], cols=COLS, env=env_with(TERM="xterm-256color")) as console:
            self.assertEqual(console.exit_status(), 0)
            self.assertIn(usage, console.screen())
            styled = [r for r in console.screen(escapes=True) if "Usage:" in r]
            self.assertTrue(styled and "\x1b[" in styled[0], styled)

    def test_help_is_plain_with_no_colour(self):
        with ConsoleSession(["-h"], cols=COLS, env=env_with(NO_COLOR="1")) as console:
            self.assertEqual(console.exit_status(), 0)
            styled = [r for r in console.screen(escapes=True) if "Usage:" in r]
            self.assertTrue(styled and "\x1b[" not in styled[0], styled)


MODES = re.compile(r"^modes (before|after): in=(\S+) out=(\S+) err=(\S+)$")
ENABLE_QUICK_EDIT_MODE = 0x40


def console_modes(rows):
    """The modes that nocto_console_modes showed, by "before" and "after"."""
    return {m.group(1): m.groups()[1:] for m in map(MODES.match, rows) if m}


class ConsoleModes(unittest.TestCase):
    """nocto.exe started by nocto_console_modes in the same console, with
    standard input the console: the modes of the three standard handles are
    read before and after, in the console that nocto.exe shares. Wine's
    console, like the classic Windows console, starts with QuickEdit on."""

    def setUp(self):
        require_tool(self, "tmux")

    def session(self, nocto_args, env):
        return ConsoleSession([windows_path(NOCTO_BIN)] + nocto_args, cols=COLS, env=env,
                              program=CONSOLE_MODES)

    def finished(self, console):
        rows = console.wait_for(lambda rows: any(r.startswith("status ") for r in rows))
        self.assertIsNotNone(rows, "nocto.exe did not end:\n" + "\n".join(console.screen()))
        self.assertEqual(console.exit_status(), 0, rows)
        return rows

    def assert_modes_kept(self, rows):
        modes = console_modes(rows)
        self.assertTrue(int(modes["before"][0], 16) & ENABLE_QUICK_EDIT_MODE, rows)
        self.assertEqual(modes["after"], modes["before"], rows)

    def test_cancelled_countdown_leaves_the_modes_as_they_were(self):
        # In colour, so that escape sequences are switched on for the output.
        with self.session(["-A", "-t", "1", "-a", "lock"],
                          env_with(TERM="xterm-256color")) as console:
            self.assertIsNotNone(console.wait_for(countdown_row),
                                 "no countdown line:\n" + "\n".join(console.screen()))
            console.send_keys("C-c")
            rows = self.finished(console)
            # Status 0 is the cancel: the lock at the end would fail with 1.
            # The message itself is read in the cases without colour, where
            # Wine keeps track of the rows it draws.
            self.assertIn("status 0", rows)
            self.assert_modes_kept(rows)

    def test_cancelled_countdown_puts_the_console_title_back(self):
        with self.session(["-A", "-t", "1", "-a", "lock"], env_with(NO_COLOR="1")) as console:
            self.assertIsNotNone(console.wait_for(countdown_row),
                                 "no countdown line:\n" + "\n".join(console.screen()))
            # Long enough for the helper to read the title at least once.
            self.assertIsNotNone(console.wait_for(
                lambda rows: (countdown_row(rows) or "").endswith("0:57 remaining"), timeout=40),
                "\n".join(console.screen()))
            console.send_keys("C-c")
            rows = self.finished(console)
            self.assert_title_shown_and_put_back(rows, r"Nocto: lock in 0:5\d")

    def assert_title_shown_and_put_back(self, rows, title):
        self.assertIn("title before: nocto test console", rows)
        self.assertIn("title after: nocto test console", rows)
        titles = [r[len("title during: "):] for r in rows if r.startswith("title during: ")]
        self.assertTrue(titles and all(re.fullmatch(title, t) for t in titles), rows)

    def test_completed_countdown_leaves_the_modes_as_they_were(self):
        # A clock time a few seconds ahead, in the zone that Wine is given:
        # far enough for tmux and Wine to start both programs on a busy
        # machine (a later start would make it tomorrow's), near enough that
        # the title shows less than ten seconds left.
        target = time.strftime("%H:%M:%S", time.gmtime(time.time() + 9))
        with self.session(["-A", "-t", target, "-a", "lock"],
                          env_with(NO_COLOR="1", TZ="UTC")) as console:
            rows = self.finished(console)
            self.assertTrue(any("Time's up!" in row for row in rows), rows)
            # Wine has no lock screen: the action fails after the countdown.
            self.assertIn("status 1", rows)
            self.assert_modes_kept(rows)
            self.assert_title_shown_and_put_back(
                rows, r"Nocto: lock at " + re.escape(target) + r" \(0:0\d\)")


if __name__ == "__main__":
    unittest.main()
