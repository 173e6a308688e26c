"""A small fake D-Bus bus on a Unix socket in a temporary directory, for
playing a hostile or broken bus against the real binary.

It speaks just enough of the protocol to lead a client on: the
authentication lines, then the client's messages (Hello with serial 1, the
call with serial 2), each answered by a scenario. Nothing here reaches the
machine's own buses: a program is pointed at it through
DBUS_SYSTEM_BUS_ADDRESS.

Every message that carries descriptors carries the write end of a pipe of
its own (copies of it when it declares several), so that the bus can tell
which of them the client still holds: a pipe's read end sees end-of-file once
no process holds its write end. lock_held() asks about those sent as the lock
(with the reply), strays_held() about all others, which the client must close.

The bus checks what the client sends before its messages: a NUL byte, then
"AUTH EXTERNAL" with the effective uid in hex of its decimal digits. Whatever
goes wrong in a scenario (a client that broke the protocol, an OSError other
than the client going away) is kept in errors, and check() raises it, so that
a test cannot pass on a scenario that never ran to its end.
"""

import array
import os
import select
import shutil
import socket
import struct
import tempfile
import threading
import time


def _pad8(data):
    return data + b"\0" * (-len(data) % 8)


def _string(value):
    data = value.encode("utf-8") if isinstance(value, str) else value
    return struct.pack("<I", len(data)) + data + b"\0"


def _field(code, sig, value):
    # Every field starts 8-aligned; its value then starts at offset 4, where
    # a string's length or a number is aligned.
    return bytes([code, 1]) + sig.encode() + b"\0" + value


def _fields(*each):
    out = b""
    for field in each:
        out = _pad8(out) + field
    return out


def message(kind, fields, body=b"", serial=100):
    """A little-endian message of type kind with the given header fields' bytes."""
    header = b"l" + bytes([kind, 0, 1]) + struct.pack("<III", len(body), serial, len(fields))
    return _pad8(header + fields) + body


def reply_serial(serial):
    return _field(5, "u", struct.pack("<I", serial))


def signature(sig):
    return _field(8, "g", bytes([len(sig)]) + sig.encode() + b"\0")


def unix_fds(count):
    return _field(9, "u", struct.pack("<I", count))


def method_return(serial, sig="", body=b"", fds=None):
    fields = [reply_serial(serial)]
    if sig:
        fields.append(signature(sig))
    if fds is not None:
        fields.append(unix_fds(fds))
    return message(2, _fields(*fields), body)


def error_reply(serial, name, text):
    return message(3, _fields(reply_serial(serial), _field(4, "s", _string(name)), signature("s")),
                   _string(text))


def name_acquired(fds=None):
    fields = [_field(1, "o", _string("/org/freedesktop/DBus")),
              _field(2, "s", _string("org.freedesktop.DBus")),
              _field(3, "s", _string("NameAcquired")), signature("s")]
    if fds is not None:
        fields.append(unix_fds(fds))
    return message(4, _fields(*fields), _string(":1.7"))


class ProtocolError(Exception):
    """The client broke the protocol."""


class Peer:
    """One client connection, as a scenario sees it."""

    def __init__(self, conn):
        self.conn = conn
        self.lines = []
        self._buffer = b""
        # Read ends of the pipes whose write ends went out: the lock's, and
        # the others'.
        self._locks = []
        self._strays = []
        self.sent_lock = False
        # When the client closed the connection (time.monotonic()), once a
        # read has found it closed.
        self.closed_at = None

    def _recv(self, size):
        data = self.conn.recv(size)
        if not data and self.closed_at is None:
            self.closed_at = time.monotonic()
        return data

    def line(self):
        """The client's next authentication line (without CRLF), or None at its end."""
        while b"\r\n" not in self._buffer:
            data = self._recv(4096)
            if not data:
                return None
            self._buffer += data
        line, self._buffer = self._buffer.split(b"\r\n", 1)
        self.lines.append(line)
        return line

    def authenticate(self, answer=b"OK 0123456789abcdef0123456789abcdef"):
        """Checks the client's AUTH line, answers it with answer, agrees to
        pass descriptors, and waits for BEGIN."""
        if not self.auth_line():
            return False
        self.send(answer + b"\r\n")
        if not answer.startswith(b"OK"):
            return False
        while True:
            line = self.line()
            if line is None:
                return False
            if line == b"NEGOTIATE_UNIX_FD":
                self.send(b"AGREE_UNIX_FD\r\n")
            elif line == b"BEGIN":
                return True

    def auth_line(self):
        """Reads the client's first line and checks it: a NUL, then "AUTH
        EXTERNAL" with the effective uid in hex of its decimal digits. Whether
        there was one."""
        first = self.line()
        if first is None:
            return False
        expected = b"\0AUTH EXTERNAL " + str(os.geteuid()).encode().hex().encode()
        if first != expected:
            raise ProtocolError(f"the client began with {first!r}, not {expected!r}")
        return True

    def until_closed(self):
        """Reads whatever else the client sends until it closes the
        connection."""
        while self._recv(4096):
            pass

    def messages(self, count):
        """Reads the client's next count messages; returns their serials."""
        serials = []
        while len(serials) < count:
            if len(self._buffer) >= 16:
                body, serial, fields = struct.unpack_from("<III", self._buffer, 4)
                size = 16 + fields + (-(16 + fields) % 8) + body
                if len(self._buffer) >= size:
                    serials.append(serial)
                    self._buffer = self._buffer[size:]
                    continue
            data = self._recv(65536)
            if not data:
                break
            self._buffer += data
        return serials

    def send(self, data, with_lock=0, stray=0):
        """Sends data; with_lock > 0 sends that many copies of a new lock
        descriptor with it, stray > 0 that many copies of a new descriptor
        that is not the lock."""
        count = with_lock or stray
        if count:
            read_end, write_end = os.pipe()
            (self._locks if with_lock else self._strays).append(read_end)
            try:
                fds = array.array("i", [write_end] * count)
                self.conn.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, fds)])
            finally:
                os.close(write_end)
            self.sent_lock = self.sent_lock or bool(with_lock)
        else:
            self.conn.sendall(data)

    @staticmethod
    def _held(read_ends):
        if not read_ends:
            return False
        ready, _, _ = select.select(read_ends, [], [], 0)
        return len(ready) < len(read_ends)

    def lock_held(self):
        """Whether the client holds a lock descriptor this bus sent it."""
        return self._held(self._locks)

    def strays_held(self):
        """Whether the client holds any other descriptor this bus sent it."""
        return self._held(self._strays)

    def close(self):
        for read_end in self._locks + self._strays:
            os.close(read_end)
        self._locks = []
        self._strays = []
        try:
            self.conn.close()
        except OSError:
            pass


class FakeBus:
    """Listens on a socket in a temporary directory and plays scenario(peer)
    for every client, each on a thread of its own. With accept=False it never
    accepts, and backlog decides how many clients wait before the queue is
    full (fill_backlog() fills it)."""

    def __init__(self, scenario, accept=True, backlog=8):
        self.dir = tempfile.mkdtemp(prefix="nocto-fakebus-")
        self.path = os.path.join(self.dir, "bus_socket")
        self.address = "unix:path=" + self.path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(backlog)
        self.peers = []
        self.errors = []
        self._fillers = []
        self._scenario = scenario
        self._threads = []
        self._closed = False
        if accept:
            thread = threading.Thread(target=self._serve, daemon=True)
            thread.start()
            self._threads.append(thread)

    def _serve(self):
        while not self._closed:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            peer = Peer(conn)
            self.peers.append(peer)
            thread = threading.Thread(target=self._play, args=(peer,), daemon=True)
            thread.start()
            self._threads.append(thread)

    def _play(self, peer):
        try:
            self._scenario(peer)
        except (BrokenPipeError, ConnectionResetError):
            # The client went away; what it did before is the test's to judge.
            pass
        except Exception as error:  # noqa: BLE001 - kept for check() to raise
            if not self._closed:
                self.errors.append(error)

    def check(self):
        """Raises the first error of a scenario, if any."""
        if self.errors:
            raise AssertionError(f"the fake bus failed: {self.errors[0]!r}") from self.errors[0]

    def fill_backlog(self):
        """Connects clients until the listener's queue refuses one more."""
        for _ in range(1024):
            filler = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            filler.setblocking(False)
            try:
                filler.connect(self.path)
            except BlockingIOError:
                filler.close()
                return
            self._fillers.append(filler)
        raise RuntimeError("the backlog never filled")

    def env_for(self, base, kind="system"):
        """base with this bus as the system bus and no session bus; or, with
        kind "session", as the session bus and base's system bus."""
        env = dict(base)
        if kind == "session":
            env["DBUS_SESSION_BUS_ADDRESS"] = self.address
            return env
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self.address
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def close(self):
        if self._closed:
            return
        self._closed = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        for filler in self._fillers:
            filler.close()
        for peer in self.peers:
            try:
                peer.conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for thread in self._threads:
            thread.join(timeout=5)
        for peer in self.peers:
            peer.close()
        shutil.rmtree(self.dir, ignore_errors=True)
