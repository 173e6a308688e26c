#!/usr/bin/python3
"""CPU time and peak memory of a countdown on a pseudo-terminal.

Runs nocto under /usr/bin/time -v on an 80x24 pseudo-terminal for a 1-minute
and a 10-minute countdown (by default), cancels each with SIGINT three seconds
before its end, so that the action is never reached, and prints user and
system CPU time and the peak resident set size. The system bus is pointed at a
path that does not exist as a second guard.

    bench/countdown.py [--bin build/linux/nocto] [--minutes 1 10]

Not a test: it takes as long as the countdowns (11 minutes by default).
"""

import argparse
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def child_of(pid):
    """The first child process of pid (the program that /usr/bin/time runs)."""
    for _ in range(100):
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
            if children:
                return int(children[0])
        except FileNotFoundError:
            pass
        time.sleep(0.02)
    raise RuntimeError("the countdown did not start")


def measure(binary, minutes):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    env = dict(os.environ)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-bench/system_bus_socket"
    env["TERM"] = "xterm-256color"
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        proc = subprocess.Popen(
            ["/usr/bin/time", "-v", "-o", report.name, binary, "-t", str(minutes), "-a", "lock"],
            stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        nocto = child_of(proc.pid)
        stop_at = time.monotonic() + minutes * 60 - 3
        received = 0
        while proc.poll() is None:
            if time.monotonic() >= stop_at:
                os.kill(nocto, signal.SIGINT)
                stop_at = float("inf")
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    received += len(os.read(master, 65536))
                except OSError:
                    break
        proc.wait()
        os.close(master)
        text = report.read()

    def field(name):
        return re.search(re.escape(name) + r": (.*)", text).group(1).strip()

    return {
        "minutes": minutes,
        "status": field("Exit status"),
        "user": float(field("User time (seconds)")),
        "system": float(field("System time (seconds)")),
        "peak_kb": int(field("Maximum resident set size (kbytes)")),
        "wall": field("Elapsed (wall clock) time (h:mm:ss or m:ss)"),
        "terminal_bytes": received,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "linux", "nocto"))
    parser.add_argument("--minutes", type=int, nargs="+", default=[1, 10])
    args = parser.parse_args()
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("error: /usr/bin/time is missing (Debian package 'time')")

    print(f"{'countdown':>10} {'status':>6} {'user s':>7} {'sys s':>7} {'CPU s':>7} "
          f"{'CPU/min':>8} {'peak RSS KiB':>12} {'wall':>8} {'tty bytes':>10}")
    for minutes in args.minutes:
        r = measure(args.bin, minutes)
        cpu = r["user"] + r["system"]
        print(f"{str(minutes) + ' min':>10} {r['status']:>6} {r['user']:7.2f} {r['system']:7.2f} "
              f"{cpu:7.2f} {cpu / minutes:8.3f} {r['peak_kb']:12d} {r['wall']:>8} "
              f"{r['terminal_bytes']:10d}", flush=True)


if __name__ == "__main__":
    main()
