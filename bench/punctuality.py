#!/usr/bin/python3
"""How late "Time's up!" comes after the set instant, and how soon the first
frame comes after the start, as a user at the terminal sees them.

Each run starts nocto on an 80x24 pseudo-terminal and reads the terminal
until "Time's up!" appears; the wall clock is read at that moment and the
set instant subtracted. Never negative, if nocto keeps its promise:

  1. clock time: "-t HH:MM:SS" two seconds ahead, started at several phases
     of the current second (the fraction of the second belongs to the wait);
     the set instant is when the wall clock reads the target;
  2. minutes: "-t 1", whose set instant is 60 s after the program started
     (so the start-up counts as lateness here); these runs overlap in time to
     keep the whole within a few minutes;
  3. start to first frame: from starting "-t 60" to the first frame of the
     countdown line on the terminal, then cancelled with SIGINT.

No action is ever taken: the action is "lock" and the system bus is a path
that does not exist, so the action fails after "Time's up!" (status 1).

    bench/punctuality.py [--bin build/linux/nocto] [--samples 5] [--minute-runs 3]

With --wine, the same lateness figures for the Windows program under Wine:

    bench/punctuality.py --wine build/windows/nocto.exe [--samples 5] [--minute-runs 3]

Each run starts nocto.exe through cmake/wine-run.sh in a throwaway prefix
under /tmp (never ~/.wine), made by cmake/wine-prefix.sh with one persistent
wineserver and removed at the end, with WINEDEBUG=-all and both buses at paths
that do not exist. Its standard output and error are one pipe, read until
"Time's up!" arrives; the wall clock is read then. Wine has no
LockWorkStation, so the action fails there too. On a pipe nocto.exe draws no
countdown line, so the third figure becomes the time from the start to its
last line before the countdown ("Press Ctrl+C to cancel..."), cancelled with
SIGINT, which Wine turns into Ctrl+C. The set instant of a clock time comes
from the host's local time, which is the clock Wine gives the program.

Prints a table with the minimum, median and maximum of each, in milliseconds,
and the number of early runs (goal: none; median lateness under 20 ms).
"""

import argparse
import fcntl
import math
import os
import pty
import select
import signal
import statistics
import struct
import shutil
import subprocess
import sys
import tempfile
import termios
import time

from bench_env import ENV

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Under Wine: no terminal type and no display, and a UTF-8 locale, as the
# Windows end-to-end tests run it; the prefix is the one made for this run.
WINE_ENV = {k: v for k, v in ENV.items() if k not in ("TERM", "DISPLAY", "WAYLAND_DISPLAY")}
WINE_ENV["LC_ALL"] = "C.UTF-8"
WINE_ENV["WINEDEBUG"] = "-all"
WINE_PREFIX_SH = os.path.join(ROOT, "cmake", "wine-prefix.sh")
WINE_RUN_SH = os.path.join(ROOT, "cmake", "wine-run.sh")

TIMES_UP = b"Time's up!"
FRAME_START = b"\r\x1b[2K"


class Terminal:
    """nocto on a pseudo-terminal; output collected as it comes."""

    def __init__(self, binary, args):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.started = time.time()
        self.proc = subprocess.Popen([binary] + args, stdin=slave, stdout=slave, stderr=slave,
                                     env=ENV, start_new_session=True)
        os.close(slave)
        self.output = b""

    def poll_read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                chunk = b""
            self.output += chunk
            return bool(chunk)
        return False

    def wait_for(self, needle, timeout):
        """The wall clock when needle first appeared, or None."""
        deadline = time.monotonic() + timeout
        while needle not in self.output:
            if time.monotonic() >= deadline:
                return None
            if not self.poll_read(0.5) and self.proc.poll() is not None:
                self.poll_read(0)
                if needle not in self.output:
                    return None
        return time.time()

    def close(self):
        self.stop()
        os.close(self.master)

    def stop(self):
        """Cancels the run as a user would, and kills it if it lingers."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class WinePiped(Terminal):
    """nocto.exe under Wine with standard output and error on one pipe.

    Wine's own start-up is part of the run, as it is for a user who starts
    nocto.exe; the prefix's wineserver is already running."""

    def __init__(self, exe, args):
        self.started = time.time()
        self.proc = subprocess.Popen([WINE_RUN_SH, exe] + args, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     env=WINE_ENV, start_new_session=True)
        self.master = self.proc.stdout.fileno()
        self.output = b""

    def close(self):
        self.stop()
        self.proc.stdout.close()


class WinePrefix:
    """A throwaway prefix under /tmp with one persistent wineserver and the
    desktop kept up, as a Windows machine's always is; removed (server and
    all) on leaving, whatever happened."""

    def __init__(self, keeper):
        self.keeper = keeper

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="nocto-punctuality-")
        self.path = os.path.join(self.work, "prefix")
        WINE_ENV["NOCTO_WINEPREFIX"] = self.path
        try:
            subprocess.run([WINE_PREFIX_SH, "start", self.path, self.keeper], env=WINE_ENV, check=True,
                           stdin=subprocess.DEVNULL, timeout=300)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        subprocess.run([WINE_PREFIX_SH, "stop", self.path], env=WINE_ENV,
                       stdin=subprocess.DEVNULL, timeout=120)
        shutil.rmtree(self.work, ignore_errors=True)


def at_phase(phase):
    now = time.time()
    time.sleep((phase - (now - math.floor(now))) % 1.0)


def clock_time_lateness(start, phase):
    at_phase(phase)
    target = math.floor(time.time()) + 2
    text = time.strftime("%H:%M:%S", time.localtime(target))
    t = start(["-t", text, "-a", "lock", "-A"])
    seen = t.wait_for(TIMES_UP, 10)
    t.close()
    if seen is None:
        raise RuntimeError("no Time's up! for " + text + ": " + repr(t.output[-300:]))
    return seen - target


def minute_lateness(start, runs):
    terminals = []
    for _ in range(runs):
        terminals.append(start(["-t", "1", "-a", "lock", "-A"]))
        time.sleep(0.37)
    results = []
    for t in terminals:
        seen = t.wait_for(TIMES_UP, 75)
        t.close()
        if seen is None:
            raise RuntimeError("no Time's up! for -t 1: " + repr(t.output[-300:]))
        results.append(seen - (t.started + 60))
    return results


def first_frame(start, needle=b"remaining"):
    t = start(["-t", "60", "-a", "lock", "-A"])
    seen = t.wait_for(needle, 10)
    t.close()
    if seen is None:
        raise RuntimeError("no frame: " + repr(t.output[-300:]))
    return seen - t.started


def row(name, values):
    ms = [v * 1000 for v in values]
    early = sum(1 for v in values if v < 0)
    return "| {} | {} | {:.1f} | {:.1f} | {:.1f} | {} |".format(
        name, len(ms), min(ms), statistics.median(ms), max(ms), early)


def measure(start, samples, minute_runs, first_needle, first_label):
    rows = []
    every_clock = []
    for phase in (0.0, 0.2, 0.4, 0.6, 0.8):
        values = [clock_time_lateness(start, phase) for _ in range(samples)]
        every_clock += values
        rows.append(row("clock time, started at .{:d} s".format(int(phase * 10)), values))
    rows.append(row("clock time, all phases", every_clock))
    if minute_runs > 0:
        rows.append(row("-t 1 (from the program's start)", minute_lateness(start, minute_runs)))
    frames = [first_frame(start, first_needle) for _ in range(samples)]

    print("| Lateness of \"Time's up!\" | runs | min ms | median ms | max ms | early |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print(r)
    print()
    print("| " + first_label + " | runs | min ms | median ms | max ms | |")
    print("|---|---|---|---|---|---|")
    print(row("-t 60", frames).rsplit(" | ", 1)[0] + " |  |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "linux", "nocto"))
    parser.add_argument("--wine", metavar="NOCTO_EXE",
                        help="measure this nocto.exe under Wine instead of --bin")
    parser.add_argument("--samples", type=int, default=5)
    parser.add_argument("--minute-runs", type=int, default=3)
    args = parser.parse_args()

    if args.wine is None:
        measure(lambda a: Terminal(args.bin, a), args.samples, args.minute_runs,
                b"remaining", "Start to first frame")
        return

    exe = os.path.abspath(args.wine)
    if not os.path.isfile(exe):
        sys.exit("error: " + exe + " is missing (build the windows preset first)")
    keeper = os.path.join(os.path.dirname(exe), "tests", "nocto_desktop_keeper.exe")
    if not os.path.isfile(keeper):
        sys.exit("error: " + keeper + " is missing (build the windows preset first)")
    with WinePrefix(keeper):
        # One run first, so that no measured run pays for loading Wine's
        # DLLs cold.
        subprocess.run([WINE_RUN_SH, exe, "--help"], env=WINE_ENV, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        print("nocto.exe under Wine, output on a pipe")
        print()
        measure(lambda a: WinePiped(exe, a), args.samples, args.minute_runs,
                b"Press Ctrl+C to cancel...", "Start to \"Press Ctrl+C to cancel...\"")


if __name__ == "__main__":
    main()
