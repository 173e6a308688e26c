"""A small model of a terminal of cols x rows for the end-to-end tests.

It interprets what the countdown writes: carriage return, line feed, cursor
up and down, erase line, colour, cursor visibility, the window title (OSC 2,
with the xterm title stack) and the progress of OSC 9;4, and places characters
as a terminal does: a character with the marks that follow it takes one or two
columns, one that does not fit on the rest of the row goes to the next row,
a character wider than the whole row takes
it, and writing the last column leaves the cursor there until the next character.
Rows that scroll off the top are kept, as a terminal's scrollback keeps them.
"""

import re
import unicodedata

CSI = re.compile(r"\x1b\[([0-9;?]*)([@-~])")
OSC = re.compile(r"\x1b\]([^\x07\x1b]*)(?:\x07|\x1b\\)")


def cluster_width(cluster):
    base = cluster[0]
    if unicodedata.category(base) in ("Mn", "Me", "Cf"):
        return 0
    if unicodedata.east_asian_width(base) in ("W", "F") or "\ufe0f" in cluster:
        return 2
    return 1


class Screen:
    def __init__(self, cols, rows):
        self.cols = cols
        self.rows = rows
        self.lines = [[""] * cols for _ in range(rows)]
        self.top = 0
        self.y = 0
        self.x = 0
        self.pending_wrap = False
        self.cursor_visible = True
        self.title = ""
        self.title_stack = []
        # The last OSC 9;4 state and value, or None.
        self.progress = None

    def feed(self, data):
        text = data.decode("utf-8") if isinstance(data, bytes) else data
        i = 0
        while i < len(text):
            c = text[i]
            if c == "\x1b" and OSC.match(text, i):
                m = OSC.match(text, i)
                self._command(m.group(1))
                i = m.end()
            elif c == "\x1b":
                m = CSI.match(text, i)
                if not m:
                    raise ValueError(f"unknown escape at {text[i:i + 10]!r}")
                self._control(m.group(1), m.group(2))
                i = m.end()
            elif c == "\r":
                self.x = 0
                self.pending_wrap = False
                i += 1
            elif c == "\n":
                self._line_feed()
                self.pending_wrap = False
                i += 1
            else:
                j = i + 1
                while j < len(text) and text[j] not in "\x1b\r\n" and cluster_width(text[j]) == 0:
                    j += 1
                self._put(text[i:j])
                i = j

    def _command(self, body):
        if body.startswith("2;"):
            self.title = body[2:]
        elif body.startswith("9;4;"):
            fields = [int(f) for f in body[4:].split(";")]
            self.progress = None if fields[0] == 0 else tuple(fields)
        else:
            raise ValueError(f"unexpected operating system command {body!r}")

    def _line_feed(self):
        if self.y + 1 < self.top + self.rows:
            self.y += 1
            return
        self.lines.append([""] * self.cols)
        self.top += 1
        self.y += 1

    def _control(self, params, final):
        n = int(params) if params.isdigit() else 1
        if final == "A":
            self.y = max(self.top, self.y - n)
            self.pending_wrap = False
        elif final == "B":
            self.y = min(self.top + self.rows - 1, self.y + n)
            self.pending_wrap = False
        elif final == "K":
            self.lines[self.y] = [""] * self.cols
        elif final == "m":
            pass
        elif params == "22;0" and final == "t":
            self.title_stack.append(self.title)
        elif params == "23;0" and final == "t":
            if self.title_stack:
                self.title = self.title_stack.pop()
        elif params == "?25" and final in "lh":
            self.cursor_visible = final == "h"
        else:
            raise ValueError(f"unexpected escape {params!r} {final!r}")

    def _put(self, cluster):
        width = cluster_width(cluster)
        if width == 0:
            return
        # A character wider than the terminal takes the whole row.
        width = min(width, self.cols)
        if self.pending_wrap or self.x + width > self.cols:
            if not self.pending_wrap:
                for x in range(self.x, self.cols):
                    self.lines[self.y][x] = ""
            self._line_feed()
            self.x = 0
            self.pending_wrap = False
        self.lines[self.y][self.x] = cluster
        for k in range(1, width):
            self.lines[self.y][self.x + k] = None
        self.x += width
        if self.x == self.cols:
            self.x = self.cols - 1
            self.pending_wrap = True

    def row_text(self, y):
        """A row as text, wide characters once, blank cells as spaces."""
        return "".join(" " if c == "" else c for c in self.lines[y] if c is not None)
