"""Runs the built nocto binary for end-to-end tests.

NOCTO_BIN names the binary (CTest sets it). run_piped() connects the standard
streams to pipes; PtySession runs the program on a pseudo-terminal of a fixed
size, with standard output and standard error both on the terminal unless one
of them is redirected to a file.
"""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time

NOCTO_BIN = os.environ.get("NOCTO_BIN", "")

# The environment every run starts from: no colour variables and no CI, so a
# test states the ones it needs.
BASE_ENV = {
    k: v
    for k, v in os.environ.items()
    if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "TERM")
}
BASE_ENV["TERM"] = "xterm-256color"
# A run that reaches its power action must never find the real system bus: by
# default every test points the program at a bus that does not exist, and the
# tests that check the action itself start a private mock bus.
BASE_ENV["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-test/system_bus_socket"
# Nor the desktop's session bus, where the last-minute notice would pop up on
# the screen of whoever runs the tests: the notice tests start a private one.
BASE_ENV["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-test/session_bus_socket"
# Nor the machine's log: the trail goes to a socket that does not exist, and
# the trail tests hand it one of their own (trail_socket.py).
BASE_ENV["NOCTO_LOG_SOCKET"] = "/nonexistent/nocto-test/log"



def banner(version):
    """The banner for the project's version ("2.0.0"): it names major.minor."""
    major_minor = ".".join(version.split(".")[:2])
    return (f"Nocto v{major_minor} - hibernate, sleep, shutdown, restart, logoff or lock on a timer\n"
            + "-" * 75 + "\n\n")


# The build's version (CTest sets NOCTO_VERSION from project()); without it
# every comparison with the banner fails and says why.
BANNER = banner(os.environ.get("NOCTO_VERSION", "<NOCTO_VERSION not set>"))

# What a countdown writes around its line, as a terminal receives it.
# The one line about the system bus that is not there: the check of the
# action before the countdown cannot ask, and says so once (the idle lock,
# which fails for the same reason, does not say it again).
NO_BUS_CHECK = (b"Warning: Could not check in advance that the action can run: "
                b"Could not connect to the system bus: No such file or directory (errno 2)\n")
PROMPT = b"Press Ctrl+C to cancel...\r\n\r\n"
HIDE = b"\x1b[?25l"
SHOW = b"\x1b[?25h"
BLANK = b"\r\x1b[2K"
CANCELLED = b"\r\n\r\nOperation cancelled by user.\r\n"


def env_with(**extra):
    env = dict(BASE_ENV)
    for key, value in extra.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def run_piped(args, env=None, timeout=30):
    """Runs nocto with args (a list of str or bytes); returns CompletedProcess with bytes."""
    if not NOCTO_BIN:
        raise RuntimeError("NOCTO_BIN is not set")
    return subprocess.run(
        [NOCTO_BIN] + list(args),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=env if env is not None else BASE_ENV,
        timeout=timeout,
    )


class PipedProcess:
    """A program run with its streams on pipes; what it writes is collected
    by a thread, so that the pipes never fill."""

    def __init__(self, argv, env, timeout=30):
        self.timeout = timeout
        self.proc = subprocess.Popen(
            argv,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
        )
        self.pid = self.proc.pid
        self.out = b""
        self.err = b""
        self._changed = threading.Condition()
        self._threads = [
            threading.Thread(target=self._collect, args=(self.proc.stdout, "out"), daemon=True),
            threading.Thread(target=self._collect, args=(self.proc.stderr, "err"), daemon=True),
        ]
        for thread in self._threads:
            thread.start()

    def _collect(self, stream, name):
        while True:
            chunk = stream.read1(65536)
            with self._changed:
                if chunk:
                    setattr(self, name, getattr(self, name) + chunk)
                self._changed.notify_all()
            if not chunk:
                return

    def wait_for(self, needle, timeout=None):
        """Waits until standard output holds needle; True when it does."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        with self._changed:
            while needle not in self.out:
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not self._threads[0].is_alive()):
                    return needle in self.out
                self._changed.wait(min(left, 0.2))
            return True

    def finish(self, timeout=None):
        status = self.proc.wait(timeout=self.timeout if timeout is None else timeout)
        for thread in self._threads:
            thread.join(timeout=5)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return status

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        if not self.proc.stdout.closed:
            self.finish()


class PtySession:
    """nocto on a pseudo-terminal of cols x rows.

    stdout_file / stderr_file: paths to redirect that stream to a file instead
    of the terminal.
    """

    def __init__(self, args, cols=80, rows=24, env=None, stdout_file=None, stderr_file=None):
        if not NOCTO_BIN:
            raise RuntimeError("NOCTO_BIN is not set")
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self._files = []
        out = self._open(stdout_file) if stdout_file else slave
        err = self._open(stderr_file) if stderr_file else slave
        self.proc = subprocess.Popen(
            [NOCTO_BIN] + list(args),
            stdin=slave,
            stdout=out,
            stderr=err,
            env=env if env is not None else BASE_ENV,
            start_new_session=True,
        )
        os.close(slave)
        for f in self._files:
            f.close()
        self.output = b""

    def _open(self, path):
        f = open(path, "wb")
        self._files.append(f)
        return f

    def read_for(self, seconds):
        """Collects terminal output for the given time (or until the program ends)."""
        deadline = time.monotonic() + seconds
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return self.output
            ready, _, _ = select.select([self.master], [], [], min(remaining, 0.05))
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    if self.proc.poll() is not None:
                        return self.output
                    time.sleep(0.01)
                    continue
                self.output += chunk

    def read_until(self, needle, timeout=10):
        """Reads until needle (bytes) has appeared; returns True when it did."""
        deadline = time.monotonic() + timeout
        while needle not in self.output:
            if time.monotonic() >= deadline:
                return False
            self.read_for(0.05)
            if self.proc.poll() is not None:
                self.read_for(0.2)
                return needle in self.output
        return True

    def signal(self, signum=signal.SIGINT):
        self.proc.send_signal(signum)

    def wait(self, timeout=10):
        """Waits for the end of the program, reading the terminal meanwhile; returns its status."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() >= deadline:
                self.close()
                raise TimeoutError("nocto did not end in time")
            self.read_for(0.05)
        self.read_for(0.2)
        return self.proc.returncode

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        try:
            os.close(self.master)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start_session(args, cols=80, rows=24, env=None, **kw):
    """nocto with args on a cols x rows pseudo-terminal, without colour unless
    env says otherwise."""
    return PtySession(args, cols=cols, rows=rows,
                      env=env if env is not None else env_with(NO_COLOR="1"), **kw)


def sleeper(name=None):
    """A child that sleeps until the test ends it; under another executable
    name when name is given (a copy of sleep in a folder of the test's)."""
    command = ["sleep", "1000"]
    if name is not None:
        folder = tempfile.mkdtemp(prefix="nocto-after-")
        path = os.path.join(folder, name)
        shutil.copy(shutil.which("sleep"), path)
        command[0] = path
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    named(proc)
    return proc


def named(proc):
    """Waits until the child goes by its program's name: Popen returns once
    the exec is under way, and the old name (python3's) stays a little
    longer, long enough for a program that looks it up to see it."""
    name = os.path.basename(proc.args[0])[:15]
    deadline = time.monotonic() + 30
    while True:
        with open(f"/proc/{proc.pid}/comm") as f:
            if f.read().strip() == name:
                return
        if time.monotonic() > deadline:
            raise AssertionError(f"the child never became {name}")
        time.sleep(0.01)


def end(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()
