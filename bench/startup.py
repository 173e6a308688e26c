#!/usr/bin/python3
"""Start-up and countdown cost of nocto against C programs doing the same work.

Builds three small C programs (bench/*.c) with the system's C compiler and
measures, on this machine:

  1. wall time of `nocto --help` against a C program that prints the same
     bytes: RUNS pairs started alternately by bench/spawn_pairs.c, medians
     compared (goal: at most 1.3 times the C program's);
  2. peak resident set size of `nocto --help` under /usr/bin/time -v (goal:
     at most 4 MiB), with the C program's beside it;
  3. a countdown on an 80x24 pseudo-terminal, cancelled with SIGINT after
     SECONDS seconds, against a C loop (bench/countdown_loop.c) on a terminal
     of its own, cancelled the same way, which does the countdown's work in
     plain C: it writes what nocto writes before its first frame, then at
     every 500 ms step reads the clocks and draws the line twice, reading the
     terminal size before each draw, sets the window's title and the taskbar
     progress whenever the whole seconds left change, and on SIGINT writes
     the message, puts the title and progress back, blanks the line and
     shows the cursor. Its output is checked to be nocto's, byte
     for byte, first. Measured: CPU time and peak RSS (goal: at most 4
     MiB). The start-up is part of both; the longer the countdown, the more
     the draws weigh. The start-up work a countdown must do is not waste, so
     the CPU goal is set on one step (below), not on the total. PAIRS such
     pairs run, started in turn nocto first and C first; the CPU figure is
     the median of their ratios, the RSS the largest. Beside it, the CPU time
     of one 500 ms step once both have started (from 3 s in to a second
     before the end, read from /proc/PID/task/*/schedstat), which leaves the
     start-up and the exit out (goal: at most 1.15 times the C loop's).

The two programs of a pair run one after the other, never at the same time:
run side by side, whichever of the two wakes first at each step pays for
waking the machine's caches, and the other runs warm. Two copies of the same
C loop run side by side differ by up to a factor of two for that reason
alone.

CPU time and peak RSS of the countdowns come from bench/measure.c, which
reads the figures /usr/bin/time -v prints (wait4's rusage) with microseconds
instead of the hundredths of a second /usr/bin/time shows: a countdown uses a
few milliseconds of CPU in a minute. The system bus is pointed at a path that
does not exist, and the countdown is cancelled long before its end, so no
action is ever reached.

    bench/startup.py [--bin build/linux/nocto] [--runs 40] [--seconds 60] [--pairs 7]

Not a test: it takes a little over twice PAIRS times SECONDS.
"""

import argparse
import fcntl
import os
import pty
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

from bench_env import ENV

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
MIB = 1024

# Where a countdown frame begins: back to column 0 and erase the line.
FRAME_START = b"\r\x1b[2K"
# The last thing written before the first frame: the cursor hidden.
HIDE = b"\x1b[?25l"
CANCELLED = b"\n\nOperation cancelled by user.\n"
# The countdown that is measured: an hour, the bar's length in seconds.
COUNTDOWN = ["-t", "60", "-a", "lock"]
COUNTDOWN_SECONDS = "3600"


def c_literal(data):
    return '"' + "".join(f"\\x{b:02x}" for b in data) + '"'


def build(work, cc, help_bytes):
    with open(os.path.join(work, "help_text.h"), "w") as f:
        f.write("static const char help_text[] = " + c_literal(help_bytes) + ";\n")
    programs = {}
    for name in ("help", "countdown_loop", "spawn_pairs", "measure"):
        out = os.path.join(work, name)
        subprocess.run([cc, "-O2", "-I", work, "-o", out, os.path.join(BENCH, name + ".c")], check=True)
        programs[name] = out
    return programs


def time_v(argv):
    """Peak RSS in KiB of one run under /usr/bin/time -v, output to /dev/null."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + argv,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=ENV, check=True)
        text = report.read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))


class PtyRun:
    """argv run through bench/measure.c on a raw 80x24 pseudo-terminal."""

    def __init__(self, measure, argv, seconds=None):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        # No newline translation, so that two outputs compare byte for byte.
        tty.setraw(slave)
        self.report = tempfile.NamedTemporaryFile(mode="r", suffix=".usage")
        self.pid = os.posix_spawn(measure, [measure, self.report.name] + argv, ENV, setsid=True,
                                  file_actions=[(os.POSIX_SPAWN_DUP2, slave, 0),
                                                (os.POSIX_SPAWN_DUP2, slave, 1),
                                                (os.POSIX_SPAWN_DUP2, slave, 2)])
        os.close(slave)
        self.started = time.monotonic()
        self.stop_at = self.started + seconds if seconds is not None else float("inf")
        self.output = bytearray()
        self.open = True
        # (when, CPU nanoseconds of the measured program then) at each moment
        # asked for with sample_at.
        self.sample_at = []
        self.samples = []

    def sample(self):
        """Takes the samples that are due: the CPU time the measured program
        (the child of bench/measure.c) has used so far, over all its threads."""
        now = time.monotonic()
        while self.sample_at and now >= self.started + self.sample_at[0]:
            self.sample_at.pop(0)
            try:
                with open(f"/proc/{self.pid}/task/{self.pid}/children") as f:
                    child = int(f.read().split()[0])
                used = 0
                for task in os.listdir(f"/proc/{child}/task"):
                    with open(f"/proc/{child}/task/{task}/schedstat") as f:
                        used += int(f.read().split()[0])
            except (OSError, IndexError, ValueError):
                continue
            self.samples.append((now, used))

    def step_us(self):
        """CPU microseconds per 500 ms step between the first and last sample."""
        if len(self.samples) < 2:
            return float("nan")
        (t0, u0), (t1, u1) = self.samples[0], self.samples[-1]
        return (u1 - u0) / 1e3 / ((t1 - t0) / 0.5)

    def read(self):
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            chunk = b""
        if chunk:
            self.output += chunk
        else:
            self.open = False

    def finish(self):
        """Reads the terminal until the program ends, sending the SIGINT and
        taking the samples when they are due; returns result()."""
        while self.open:
            # Woken in time for the SIGINT, so that nocto draws no step more
            # than the C loop.
            wait = min(0.1, max(0.0, self.stop_at - time.monotonic()))
            ready, _, _ = select.select([self.master], [], [], wait)
            self.sample()
            if time.monotonic() >= self.stop_at:
                os.killpg(self.pid, signal.SIGINT)
                self.stop_at = float("inf")
            if ready:
                self.read()
        return self.result()

    def result(self):
        """(everything written, user + system CPU seconds, peak RSS KiB, wait status)"""
        os.waitpid(self.pid, 0)
        os.close(self.master)
        user_us, system_us, peak_kb, status = (int(x) for x in self.report.read().split())
        self.report.close()
        return bytes(self.output), (user_us + system_us) / 1e6, peak_kb, status


def frame_count(output):
    """How many frames a countdown's output holds: the first, and one for each
    blanking of the line before the SIGINT's message."""
    before = output.split(CANCELLED)[0]
    return before.count(FRAME_START) + (1 if HIDE in before else 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "linux", "nocto"))
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--cc", default="cc")
    args = parser.parse_args()
    if args.seconds < 5:
        sys.exit("error: --seconds must be at least 5, so that a step can be measured after start-up")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("error: /usr/bin/time is missing (Debian package 'time')")
    nocto = os.path.abspath(args.bin)

    help_run = subprocess.run([nocto, "--help"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, env=ENV, check=True)
    with tempfile.TemporaryDirectory(prefix="nocto-bench-") as work:
        c = build(work, args.cc, help_run.stdout)
        c_help = subprocess.run([c["help"]], stdout=subprocess.PIPE, check=True).stdout
        assert c_help == help_run.stdout, "the C program's help differs"

        # 1. --help wall time, paired.
        lines = subprocess.run([c["spawn_pairs"], str(args.runs), nocto, "--help", "--", c["help"]],
                               stdout=subprocess.PIPE, env=ENV, check=True, text=True).stdout
        pairs = [tuple(int(x) for x in line.split()) for line in lines.splitlines()]
        nocto_ms = statistics.median(a for a, _ in pairs) / 1e6
        c_ms = statistics.median(b for _, b in pairs) / 1e6
        pair_ratio = statistics.median(a / b for a, b in pairs)

        # 2. --help peak RSS (the largest of five runs).
        nocto_help_kb = max(time_v([nocto, "--help"]) for _ in range(5))
        c_help_kb = max(time_v([c["help"]]) for _ in range(5))

        # 3. The countdown against the C loop. The C loop starts with what
        # nocto writes before its first frame, recorded here; then both are
        # run for a short while and must write the same bytes. The SIGINT
        # falls between two steps, a quarter of a second from each.
        check_seconds = 2.75
        sample = PtyRun(c["measure"], [nocto] + COUNTDOWN, seconds=check_seconds).finish()[0]
        if HIDE not in sample or CANCELLED not in sample:
            sys.exit("error: the countdown did not start or was not cancelled")
        preamble = os.path.join(work, "preamble")
        with open(preamble, "wb") as f:
            f.write(sample[:sample.index(HIDE) + len(HIDE)])
        c_loop = [c["countdown_loop"], preamble, COUNTDOWN_SECONDS]
        c_sample = PtyRun(c["measure"], c_loop, seconds=check_seconds).finish()[0]
        if c_sample != sample:
            sys.exit("error: the C loop does not write what nocto writes")
        # Every run has the machine to itself (see the top of this file), and
        # the runs alternate which of the two goes first. A single
        # countdown's CPU time still moves by a tenth or more from run to run
        # with what else the machine does, so the figure is the median of the
        # pairs' ratios.
        steady_from = 3.0
        pairs = []
        for i in range(args.pairs):
            start = [lambda: PtyRun(c["measure"], [nocto] + COUNTDOWN, seconds=args.seconds),
                     lambda: PtyRun(c["measure"], c_loop, seconds=args.seconds)]
            order = [0, 1] if i % 2 == 0 else [1, 0]
            results, steps = {}, {}
            for k in order:
                run = start[k]()
                run.sample_at = [steady_from, args.seconds - 1.0]
                results[k] = run.finish()
                steps[k] = run.step_us()
            (out, nocto_cpu, nocto_cd_kb, status), (c_out, c_cpu, c_cd_kb, c_status) = results[0], results[1]
            for name, st in (("countdown", status), ("C loop", c_status)):
                if not (os.WIFEXITED(st) and os.WEXITSTATUS(st) == 0):
                    sys.exit(f"error: the {name} did not end with status 0 ({st})")
            pairs.append((nocto_cpu, c_cpu, nocto_cd_kb, c_cd_kb, frame_count(out),
                          steps[0], steps[1], frame_count(c_out)))
        nocto_cpu = statistics.median(p[0] for p in pairs)
        c_cpu = statistics.median(p[1] for p in pairs)
        cpu_ratio = statistics.median(p[0] / p[1] for p in pairs)
        nocto_cd_kb = max(p[2] for p in pairs)
        c_cd_kb = max(p[3] for p in pairs)
        nocto_draws = min(p[4] for p in pairs)
        c_draws = min(p[7] for p in pairs)
        nocto_step = statistics.median(p[5] for p in pairs)
        c_step = statistics.median(p[6] for p in pairs)
        step_ratio = statistics.median(p[5] / p[6] for p in pairs)

    rows = [
        ("--help wall time (median)", f"{nocto_ms:.3f} ms", f"{c_ms:.3f} ms",
         f"{nocto_ms / c_ms:.2f}x (pairs: {pair_ratio:.2f}x)", "<= 1.30x"),
        ("--help peak RSS", f"{nocto_help_kb} KiB", f"{c_help_kb} KiB",
         f"{nocto_help_kb / MIB:.2f} MiB", "<= 4 MiB"),
        (f"countdown CPU ({nocto_draws}/{c_draws} draws, median)", f"{nocto_cpu * 1000:.1f} ms",
         f"{c_cpu * 1000:.1f} ms", f"{cpu_ratio:.2f}x (pairs: "
         + " ".join(f"{p[0] / p[1]:.2f}" for p in pairs) + ")", "-"),
        (f"countdown CPU per step ({steady_from:g} s to end - 1 s, median)",
         f"{nocto_step:.1f} us", f"{c_step:.1f} us", f"{step_ratio:.2f}x (pairs: "
         + " ".join(f"{p[5] / p[6]:.2f}" for p in pairs) + ")", "<= 1.15x"),
        ("countdown peak RSS", f"{nocto_cd_kb} KiB", f"{c_cd_kb} KiB",
         f"{nocto_cd_kb / MIB:.2f} MiB", "<= 4 MiB"),
    ]
    print(f"nocto: {nocto}; {args.runs} --help pairs; {args.pairs} countdown pairs of "
          f"{args.seconds:g} s on an 80x24 pty, one program at a time")
    header = ("measure", "nocto", "C", "figure", "goal")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(5)]
    for row in [header] + rows:
        print("  ".join(str(v).ljust(w) for v, w in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
