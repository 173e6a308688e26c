"""A log socket of the test's own for the trail: a Unix datagram socket in a
temporary directory, named to the program by NOCTO_LOG_SOCKET, so that no
test line reaches the machine's journal. Each datagram is one line, in the
form syslog(3) sends ("<13>Dec 18 04:05:09 nocto[4242]: Scheduled ...")."""

import os
import re
import select
import shutil
import socket
import tempfile
import time

DATAGRAM = re.compile(rb"<(\d+)>[A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d nocto\[(\d+)\]: (.*)", re.S)


class TrailSocket:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="nocto-trail-")
        self.path = os.path.join(self.dir, "log")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)

    def env(self, base):
        env = dict(base)
        env["NOCTO_LOG_SOCKET"] = self.path
        return env

    def read(self, count, timeout=15):
        """The next count datagrams as (priority, pid, line) tuples; fewer if
        they do not come within timeout. A datagram not in syslog(3)'s form
        is returned as (None, None, raw bytes)."""
        found = []
        deadline = time.monotonic() + timeout
        while len(found) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                break
            data = self.sock.recv(65536)
            m = DATAGRAM.fullmatch(data)
            found.append((int(m.group(1)), int(m.group(2)), m.group(3).decode())
                         if m else (None, None, data))
        return found

    def close(self):
        self.sock.close()
        shutil.rmtree(self.dir, ignore_errors=True)
