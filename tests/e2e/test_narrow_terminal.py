"""The countdown on terminals a few columns wide, read back through a model of
the terminal: after a Ctrl+C only the last frame is left between the prompt
and the cancel message, with no rows of older frames around it, and the whole
message is left below it.
"""

import re
import signal
import unittest

from harness import CANCELLED, HIDE, PROMPT, start_session
from screen import Screen

# A frame as it shows on the rows it takes: a space may stand in the last
# column where the timer did not fit, and the last row is padded.
FRAME = re.compile(r"^. \[[^\[\]]*\]  ?(?:\u23f1\ufe0f)?  \d+:\d\d remaining +$")


class NarrowTerminal(unittest.TestCase):
    def run_and_cancel(self, cols, rows, ascii):
        args = ["-t", "5", "-a", "lock"] + (["-A"] if ascii else [])
        s = start_session(args, cols=cols, rows=rows)
        self.addCleanup(s.close)
        # A few seconds of redraws, each of which would start lower if the
        # rows were miscounted.
        self.assertTrue(s.read_until(b"4:57 remaining", timeout=8), s.output)
        s.signal(signal.SIGINT)
        self.assertEqual(s.wait(timeout=10), 0, s.output)
        return s.output

    def check_screen(self, output, cols, rows):
        screen = Screen(cols, rows)
        # The cursor is hidden just before the first frame, after the prompt
        # and any warning.
        head, rest = output.split(PROMPT, 1)
        warnings, rest = rest.split(HIDE, 1)
        screen.feed(head + PROMPT + warnings + HIDE)
        first = screen.y
        self.assertEqual(screen.x, 0)
        frames, tail = rest.split(CANCELLED, 1)
        screen.feed(frames)
        last = screen.y
        screen.feed(CANCELLED + tail)
        self.assertTrue(screen.cursor_visible)

        # Exactly one frame, a blank row and the message.
        shown = "".join(screen.row_text(y) for y in range(first, last + 1))
        self.assertRegex(shown, FRAME)
        self.assertEqual(shown.count("["), 1, shown)
        self.assertEqual(screen.row_text(last + 1).strip(), "")
        # The message opens on the row after that, and the line's clearing
        # leaves all of it: on a narrow terminal it wraps onto rows of its
        # own, which a clearing that counted the frame's rows upwards from
        # the cursor would blank.
        message = "Operation cancelled by user."
        message_rows = -(-len(message) // cols)
        self.assertEqual(
            "".join(screen.row_text(last + 2 + i) for i in range(message_rows)).rstrip(), message)
        self.assertEqual(screen.y, last + 2 + message_rows)
        # No row could hold the timer: the line leaves it out.
        if cols == 1:
            self.assertNotIn("\u23f1".encode(), frames)

    def test_emoji_and_ascii_lines_on_narrow_terminals(self):
        for cols, rows in ((2, 24), (3, 24), (6, 24), (1, 26), (1, 30)):
            for ascii in (False, True):
                with self.subTest(cols=cols, rows=rows, ascii=ascii):
                    output = self.run_and_cancel(cols, rows, ascii)
                    self.check_screen(output, cols, rows)


if __name__ == "__main__":
    unittest.main()
