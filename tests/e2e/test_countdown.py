"""The countdown on a pseudo-terminal of a fixed size, with the real binary.

Every run here is cancelled with SIGINT, except one that runs out and must end
at the action's error: the harness points the program at a system bus that
does not exist, so no action can ever take place. For the same reason idle
sleep cannot be held off, and every countdown starts with that warning.

The window title and the progress, which the countdown writes between its
frames, are checked in test_countdown_status; these tests read the terminal
without them.
"""

import fcntl
import os
import re
import signal
import struct
import tempfile
import termios
import time
import unittest

from harness import BANNER, BLANK, CANCELLED, HIDE, PROMPT, SHOW, PtySession, env_with

NO_BUS = (b"Warning: Could not keep the system awake: Could not connect to the system bus: "
          b"No such file or directory (errno 2)\r\n")
SGR = re.compile(r"\x1b\[[0-9;]*m")
FRAME = re.compile(r"^(.) \[(.*)\] (.*)$", re.S)
MESSAGE = re.compile(r"^(?:\u23f1\ufe0f)?  (\d+):(\d\d) (?:remaining|until \d\d:\d\d:\d\d)  $")
SPINNER = "\u2801\u2801\u2809\u2819\u281a\u2812\u2802\u2802\u2812\u2832\u2834\u2824\u2804\u2804\u2824\u2820\u2820\u2824\u2826\u2816\u2812\u2810\u2810\u2812\u2813\u280b\u2809\u2808\u2808"
ASCII_SPINNER = "|/-\\"
BLOCKS = "\u2588\u2589\u258a\u258b\u258c\u258d\u258e\u258f"


# The title (inside the title stack) and the progress sequences.
STATUS = re.compile(rb"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b\[2[23];0t")


class LineSession(PtySession):
    """A session whose output leaves out the title and progress sequences."""

    def read_for(self, seconds):
        super().read_for(seconds)
        self.output = STATUS.sub(b"", self.output)
        return self.output


def width(text):
    """Columns of a plain frame: the timer emoji with its selector takes two."""
    return len(text) - text.count("\ufe0f") + text.count("\u23f1\ufe0f")


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def expected_bar(position, length, cells, chars):
    """The bar of a position, computed in single precision like the renderer."""
    fraction = min(max(f32(f32(position) / f32(length)), 0.0), 1.0) if position else 0.0
    fill = f32(fraction * cells)
    full = min(int(fill), cells)
    head = ""
    if fill > 0 and full < cells:
        n = len(chars) - 2
        head = chars[1] if n <= 1 else chars[n - min(int(f32((fill - int(fill)) * n)), n - 1)]
    return chars[0] * full + head + chars[-1] * (cells - full - len(head))


def frames_of(output):
    """The frames the renderer drew, as text, in order (colour codes kept)."""
    start = output.index(PROMPT) + len(PROMPT)
    if output.startswith(NO_BUS, start):
        start += len(NO_BUS)
    text = output[start:].decode("utf-8")
    frames = []
    for piece in text.split("\r\x1b[2K"):
        piece = piece.replace(HIDE.decode(), "").replace(SHOW.decode(), "")
        piece = piece.split("\r\n")[0]
        if FRAME.match(SGR.sub("", piece)):
            frames.append(piece)
    return frames


class CountdownOnATerminal(unittest.TestCase):
    def session(self, args, cols=80, rows=24, **kw):
        s = LineSession(args + ["-a", "lock"], cols=cols, rows=rows, **kw)
        self.addCleanup(s.close)
        return s

    def cancel(self, s, send=True):
        """Cancels (unless the test has already sent its SIGINT) and checks the end."""
        if send:
            s.signal(signal.SIGINT)
        status = s.wait(timeout=10)
        self.assertEqual(status, 0, s.output)
        self.assertNotIn(b"Time's up", s.output)
        self.assertNotIn(b"Error executing", s.output)
        return status

    def check_frames(self, frames, cols, length, chars):
        """Every frame fills the width; its bar follows the position of its step.

        A step draws twice: the new position with the previous message, then the
        new message; the position is the length less the message's seconds.
        """
        self.assertGreaterEqual(len(frames), 4, frames)
        plain = [SGR.sub("", f) for f in frames]
        for i, frame in enumerate(plain):
            self.assertEqual(width(frame), cols, repr(frame))
            spinner, bar, message = FRAME.match(frame).groups()
            self.assertIn(spinner, ASCII_SPINNER if chars == "#>-" else SPINNER)
            if i == 0:
                self.assertEqual(message, "")
                msg_frame = plain[1]
            else:
                msg_frame = plain[i + 1] if i % 2 == 0 and i + 1 < len(plain) else frame
            m = MESSAGE.match(FRAME.match(msg_frame).group(3))
            self.assertIsNotNone(m, repr(msg_frame))
            seconds = int(m.group(1)) * 60 + int(m.group(2))
            cells = cols - 5 - width(message)
            self.assertEqual(bar, expected_bar(length - seconds, length, max(cells, 0), chars),
                             f"frame {i}: {frame!r}")

    def test_five_minutes_start_at_4_59_and_count_down_in_colour(self):
        s = self.session(["-t", "5"])
        self.assertTrue(s.read_until(b"4:58 remaining", timeout=5), s.output)
        self.cancel(s)
        out = s.output
        self.assertTrue(out.startswith(BANNER.replace("\n", "\r\n").encode()))
        # Idle sleep is asked for right after the prompt, then the cursor is
        # hidden, before the first frame.
        self.assertIn(PROMPT + NO_BUS + HIDE + b"\x1b[32m", out)
        frames = frames_of(out)
        self.assertIn("\u23f1\ufe0f  4:59 remaining  ", frames[1])
        self.assertNotIn("5:00", "".join(frames))
        for frame in frames:
            self.assertTrue(frame.startswith("\x1b[32m"), repr(frame))
            self.assertIn("\x1b[0m [\x1b[36m", frame)
            self.assertIn("\x1b[34m", frame)
        self.check_frames(frames, 80, 300, BLOCKS)

    def test_bar_fills_by_the_width_rule(self):
        for cols, ascii in ((100, False), (61, True)):
            with self.subTest(cols=cols, ascii=ascii):
                s = self.session(["-t", "1"] + (["-A"] if ascii else []), cols=cols,
                                 env=env_with(NO_COLOR="1"))
                self.assertTrue(s.read_until(b"0:57 remaining", timeout=6), s.output)
                self.cancel(s)
                self.check_frames(frames_of(s.output), cols, 60, "#>-" if ascii else BLOCKS)

    def test_ascii_mode(self):
        s = self.session(["-t", "5", "-A"], env=env_with(NO_COLOR="1"))
        self.assertTrue(s.read_until(b"4:58 remaining", timeout=5), s.output)
        self.cancel(s)
        frames = frames_of(s.output)
        for frame in frames[1:]:
            spinner, bar, message = FRAME.match(frame).groups()
            self.assertIn(spinner, ASCII_SPINNER)
            self.assertRegex(bar, r"^#*>?-*$")
            self.assertTrue(message.startswith("  ") and message[2].isdigit(), repr(message))
        # ASCII spinner, block-free line: nothing above U+007F at all.
        self.assertFalse(any(ord(c) > 0x7F for c in "".join(frames)))

    def test_colour_variables(self):
        cases = (
            ({"NO_COLOR": "1"}, False),
            ({"NO_COLOR": "1", "CLICOLOR_FORCE": "1"}, True),
            ({"TERM": "dumb"}, False),
            ({"CLICOLOR": "0"}, False),
            ({"CLICOLOR": "0", "CLICOLOR_FORCE": "1"}, True),
        )
        for variables, colour in cases:
            with self.subTest(**variables):
                s = self.session(["-t", "5"], env=env_with(**variables))
                self.assertTrue(s.read_until(b"4:59 remaining", timeout=5), s.output)
                self.cancel(s)
                frames = "".join(frames_of(s.output))
                self.assertEqual("\x1b[36m" in frames, colour)
                self.assertEqual(SGR.search(frames) is not None, colour)

    def test_ctrl_c_cancels_with_the_message_a_blank_line_and_the_cursor_shown(self):
        s = self.session(["-t", "5"])
        self.assertTrue(s.read_until(b"4:59 remaining", timeout=5), s.output)
        s.signal(signal.SIGINT)
        self.assertTrue(s.read_until(CANCELLED, timeout=2), s.output)
        self.cancel(s, send=False)
        tail = s.output[s.output.index(CANCELLED):]
        # The watcher's message, then the countdown's last act: the line
        # blanked and the cursor shown, and nothing after.
        self.assertTrue(tail.endswith(BLANK + SHOW), tail)
        self.assertEqual(s.output.count(CANCELLED), 1)
        self.assertEqual(s.output.count(SHOW), 1)

    def test_the_ctrl_c_watcher_runs_as_a_thread_named_ctrl_c(self):
        s = self.session(["-t", "5"])
        self.assertTrue(s.read_until(b"4:59 remaining", timeout=5), s.output)
        tasks = f"/proc/{s.proc.pid}/task"
        names = []
        for task in os.listdir(tasks):
            with open(f"{tasks}/{task}/comm") as f:
                names.append(f.read().strip())
        self.cancel(s)
        self.assertEqual(sorted(names), ["ctrl-c", os.path.basename(s.proc.args[0])[:15]])

    def test_ctrl_c_between_steps_ends_the_countdown_at_once(self):
        s = self.session(["-t", "5"])
        self.assertTrue(s.read_until(b"4:58 remaining", timeout=5), s.output)
        # Just after a step has drawn, the next one is half a second away:
        # the Ctrl+C wakes the countdown's wait rather than waiting for it.
        # Each Ctrl+C that reaches the watcher writes its own message (see
        # the watcher's unit tests); later ones find the program gone.
        for _ in range(3):
            s.signal(signal.SIGINT)
            time.sleep(0.03)
        self.cancel(s, send=False)
        self.assertGreaterEqual(s.output.count(CANCELLED), 1, s.output)
        self.assertNotIn(b"4:57 remaining", s.output)

    def test_clock_time_shows_until(self):
        target = time.strftime("%H:%M:%S", time.localtime(time.time() + 2 * 3600 + 30))
        s = self.session(["-t", target])
        self.assertTrue(s.read_until(b" until " + target.encode() + b"  ", timeout=5), s.output)
        self.cancel(s)
        frames = frames_of(s.output)
        self.assertRegex(SGR.sub("", frames[1]), r"\] \u23f1\ufe0f  120:\d\d until " + target + "  $")

    def test_a_narrow_terminal_wraps_the_line_and_blanks_every_row(self):
        # 5 columns around the bar and 20 of message on 20 columns: no cells,
        # two rows.
        s = self.session(["-t", "5"], cols=20, env=env_with(NO_COLOR="1"))
        self.assertTrue(s.read_until(b"4:58 remaining", timeout=5), s.output)
        self.cancel(s)
        counting, cancelled = s.output.split(CANCELLED, 1)
        self.assertIn(b"[] \xe2\x8f\xb1\xef\xb8\x8f  4:59 remaining  " + b" " * 15, counting)
        # Between frames both rows are blanked, from the first down.
        self.assertIn(b"\x1b[1A\r\x1b[2K\x1b[1B\r\x1b[2K\x1b[1A", counting)
        # After the cancel message, only the cursor's row: the rows above it
        # are the message's.
        self.assertEqual(cancelled, BLANK + SHOW)

    def test_the_size_is_read_at_every_redraw(self):
        s = self.session(["-t", "5"], env=env_with(NO_COLOR="1"))
        self.assertTrue(s.read_until(b"4:59 remaining", timeout=5), s.output)
        fcntl.ioctl(s.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))
        mark = len(s.output)
        s.read_for(1.2)
        self.cancel(s)
        later = frames_of(PROMPT + s.output[mark:])
        self.assertTrue(later, s.output[mark:])
        self.assertEqual(width(later[-1]), 100)

    def test_standard_error_in_a_file_gets_nothing_from_the_line(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "stderr")
            s = self.session(["-t", "5"], stderr_file=path)
            self.assertTrue(s.read_until(PROMPT, timeout=5), s.output)
            s.read_for(1.2)
            self.cancel(s)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), NO_BUS.replace(b"\r\n", b"\n"))
        # The terminal has the messages, no line, and its cursor is left
        # alone: no line is drawn whose cursor could be hidden.
        self.assertIn(PROMPT, s.output)
        self.assertTrue(s.output.endswith(CANCELLED), s.output)
        self.assertNotIn(BLANK, s.output)
        self.assertNotIn(HIDE, s.output)
        self.assertNotIn(SHOW, s.output)

    def test_standard_output_in_a_file_hides_the_cursor_where_the_line_is(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "stdout")
            s = self.session(["-t", "5", "-A"], stdout_file=path)
            self.assertTrue(s.read_until(b"4:59 remaining", timeout=5), s.output)
            self.cancel(s)
            with open(path, "rb") as f:
                stdout = f.read()
        # The cursor is that of the terminal on standard error, where the line
        # is drawn: hidden before the first frame, shown after the line is
        # cleared, and no warning.
        self.assertTrue(s.output.startswith(NO_BUS + HIDE), s.output)
        self.assertTrue(s.output.endswith(BLANK + SHOW), s.output)
        self.assertNotIn(b"cursor", s.output)
        self.assertIn(b"]   4:59 remaining  ", s.output)
        self.assertTrue(stdout.endswith(b"Press Ctrl+C to cancel...\n\n\n\nOperation cancelled by user.\n"),
                        stdout)
        self.assertNotIn(HIDE, stdout)

    def test_a_countdown_that_runs_out_goes_on_to_the_action(self):
        # Three seconds ahead (two or three whole seconds to wait, so at least
        # one frame): the countdown runs out, the line is cleared, the cursor
        # shown, and the action fails on the missing bus.
        target = time.strftime("%H:%M:%S", time.localtime(time.time() + 3))
        s = self.session(["-t", target])
        status = s.wait(timeout=10)
        out = s.output
        self.assertEqual(status, 1, out)
        after = out[out.index(PROMPT) + len(PROMPT):]
        self.assertTrue(after.startswith(NO_BUS + HIDE), after)
        self.assertIn(BLANK + SHOW + "\u23f0 Time's up! Executing \U0001F512 action...\r\n".encode(), after)
        self.assertIn(b"Error executing power action: ", after)
        self.assertNotIn(b"Operation cancelled", out)


if __name__ == "__main__":
    unittest.main()
