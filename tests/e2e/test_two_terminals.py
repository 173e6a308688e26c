"""Standard output on one terminal and standard error, where the countdown
line is drawn, on another: the line is cleared on its own terminal after a
Ctrl+C, since the cancel message went elsewhere, and the cursor is hidden and
shown there, not on the terminal of standard output.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time
import unittest

from harness import NOCTO_BIN, env_with
from screen import Screen

HIDE = b"\x1b[?25l"
SHOW = b"\x1b[?25h"


def open_terminal(cols, rows):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    return master, slave


class TwoTerminals(unittest.TestCase):
    def setUp(self):
        if not NOCTO_BIN:
            raise RuntimeError("NOCTO_BIN is not set")
        # The first terminal, 20 columns wide, has standard input and
        # standard error: every frame wraps onto several rows there. The
        # second has standard output.
        self.line_master, line_slave = open_terminal(20, 24)
        self.out_master, out_slave = open_terminal(80, 24)
        self.output = {self.line_master: b"", self.out_master: b""}
        self.proc = subprocess.Popen(
            [NOCTO_BIN, "-t", "5", "-a", "lock"],
            stdin=line_slave, stdout=out_slave, stderr=line_slave,
            env=env_with(NO_COLOR="1"), start_new_session=True)
        os.close(line_slave)
        os.close(out_slave)
        self.addCleanup(self.close)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in self.output:
            os.close(fd)

    def read(self, seconds):
        deadline = time.monotonic() + seconds
        while (remaining := deadline - time.monotonic()) > 0:
            ready, _, _ = select.select(list(self.output), [], [], min(remaining, 0.05))
            for fd in ready:
                try:
                    self.output[fd] += os.read(fd, 65536)
                except OSError:
                    pass

    def read_until(self, fd, needle, timeout):
        deadline = time.monotonic() + timeout
        while needle not in self.output[fd] and time.monotonic() < deadline:
            self.read(0.05)
        return needle in self.output[fd]

    def test_a_cancel_leaves_no_frame_on_the_line_terminal(self):
        self.assertTrue(self.read_until(self.line_master, b"4:57 remaining", 8),
                        self.output[self.line_master])
        self.proc.send_signal(signal.SIGINT)
        deadline = time.monotonic() + 10
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.read(0.05)
        self.read(0.2)
        self.assertEqual(self.proc.returncode, 0)

        line_terminal = self.output[self.line_master]
        out_terminal = self.output[self.out_master]
        self.assertIn(b"Operation cancelled by user.", out_terminal)
        # The cursor is that of the terminal the line is drawn on.
        self.assertIn(HIDE, line_terminal)
        self.assertNotIn(HIDE, out_terminal)
        self.assertNotIn(SHOW, out_terminal)
        self.assertNotIn(b"cursor", line_terminal + out_terminal)

        # Before the first frame, only the warning that no bus could keep the
        # machine awake (the tests have none).
        before, frames = line_terminal.split(HIDE, 1)
        screen = Screen(20, 24)
        screen.feed(before + HIDE)
        first = screen.y
        self.assertEqual(screen.x, 0)
        screen.feed(frames)
        self.assertTrue(screen.cursor_visible)
        self.assertEqual(screen.y, first)
        rows = [screen.row_text(y).rstrip() for y in range(first, 24)]
        # Every row the frames took is blank: none of the last frame's bar,
        # spinner or message is left on the screen.
        self.assertEqual([row for row in rows if row], [], rows)


if __name__ == "__main__":
    unittest.main()
