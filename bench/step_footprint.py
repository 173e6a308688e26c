#!/usr/bin/python3
"""What one countdown step touches: nocto against the C loop, exactly.

The CPU time of a step (bench/startup.py) is mostly what the machine pays to
wake a program that has slept for half a second: its code and data are no
longer in the caches and the TLB. A program that touches more code pays
more, and on a virtual machine the difference moves by a tenth or more from
run to run. This counts what a step touches instead, which does not move:

  - instructions executed;
  - code: distinct 64-byte lines and 4 KiB pages, by object (nocto or the
    C loop itself, libc, the dynamic loader);
  - data: distinct 4 KiB pages (stack, heap, statics).

Both programs run on an 80x24 pseudo-terminal under valgrind's lackey tool,
which records every instruction and memory access, with bench/step_marker.c
preloaded to mark where each step ends (in clock_nanosleep). The steps after
the first four, up to the one before the SIGINT, are counted; the table gives
their mean, as every other step also sets the title and the progress. The
marker's own lines and pages are left out.

    bench/step_footprint.py [--bin build/linux/nocto] [--seconds 8]

Not a test: it takes about twice SECONDS. Needs valgrind (Debian package
'valgrind'). The system bus is pointed at a path that does not exist, and
the countdown is cancelled long before its end.
"""

import argparse
import bisect
import collections
import fcntl
import os
import pty
import select
import shutil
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

PREAMBLE = b"Press Ctrl+C to cancel...\n\n\x1b[?25l"
COUNTDOWN = ["-t", "60", "-a", "lock"]
# Steps at the start (start-up, the first frames) that are not counted.
SKIPPED_STEPS = 4


def traced_run(argv, marker, work, name, seconds):
    """Runs argv under lackey on a raw 80x24 pty for seconds, then SIGINT;
    gives the trace's path and the maps' path."""
    trace = os.path.join(work, name + ".trace")
    maps = os.path.join(work, name + ".maps")
    env = dict(ENV, LD_PRELOAD=marker, NOCTO_STEP_MAPS=maps)
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    tty.setraw(slave)
    command = ["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-file=" + trace] + argv
    pid = os.posix_spawnp(command[0], command, env, setsid=True,
                          file_actions=[(os.POSIX_SPAWN_DUP2, slave, 0),
                                        (os.POSIX_SPAWN_DUP2, slave, 1),
                                        (os.POSIX_SPAWN_DUP2, slave, 2)])
    os.close(slave)
    stop_at = time.monotonic() + seconds
    while True:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                pass
        if time.monotonic() >= stop_at:
            os.killpg(pid, signal.SIGINT)
            stop_at = float("inf")
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    os.close(master)
    if not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0):
        sys.exit(f"error: {argv[0]} under valgrind ended with status {status}")
    return trace, maps


def read_maps(path):
    """[(start, end, object name)] of the mapped files and anonymous memory."""
    regions = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = os.path.basename(fields[5]) if len(fields) > 5 else "[anon]"
            regions.append((start, end, name))
    regions.sort()
    return regions


def step_figures(trace, maps, marker):
    regions = read_maps(maps)
    starts = [r[0] for r in regions]
    marker_name = os.path.basename(marker)
    marker_base = min(r[0] for r in regions if r[2] == marker_name)
    symbols = subprocess.run(["nm", "--defined-only", marker], capture_output=True, text=True,
                             check=True).stdout
    entry = next(int(address, 16) for address, _, name in
                 (line.split() for line in symbols.splitlines() if len(line.split()) == 3)
                 if name == "clock_nanosleep")
    step_end = marker_base + entry

    def owner(address):
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < regions[i][1]:
            return regions[i][2]
        return "?"

    steps = []
    code, data, instructions = set(), set(), 0
    with open(trace) as f:
        for line in f:
            kind = line[:2].strip()
            if kind not in ("I", "L", "S", "M"):
                continue
            try:
                address = int(line[3:].split(",", 1)[0], 16)
            except ValueError:
                continue
            if kind == "I" and address == step_end:
                steps.append((instructions, code, data))
                code, data, instructions = set(), set(), 0
                continue
            if kind == "I":
                instructions += 1
                code.add(address >> 6)
            else:
                data.add(address >> 12)
    counted = steps[SKIPPED_STEPS:-1]
    if len(counted) < 3:
        sys.exit(f"error: only {len(counted)} steps to count; give more --seconds")
    rows = []
    for instructions, code, data in counted:
        by_object = collections.Counter()
        lines = 0
        for page in {line >> 6 for line in code}:
            name = owner(page << 12)
            if name != marker_name:
                by_object[name] += 1
        for line in code:
            if owner(line << 6) != marker_name:
                lines += 1
        data_pages = sum(1 for page in data if owner(page << 12) != marker_name)
        rows.append((instructions, lines, sum(by_object.values()), data_pages, by_object))
    by_object = collections.Counter()
    for row in rows:
        by_object.update(row[4])
    return {
        "steps": len(counted),
        "instructions": statistics.mean(r[0] for r in rows),
        "code lines": statistics.mean(r[1] for r in rows),
        "code pages": statistics.mean(r[2] for r in rows),
        "data pages": statistics.mean(r[3] for r in rows),
        "code pages by object": {k: v / len(rows) for k, v in by_object.most_common()},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "linux", "nocto"))
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--cc", default="cc")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("error: valgrind is missing (Debian package 'valgrind')")
    nocto = os.path.abspath(args.bin)
    with tempfile.TemporaryDirectory(prefix="nocto-footprint-") as work:
        marker = os.path.join(work, "step_marker.so")
        subprocess.run([args.cc, "-O2", "-shared", "-fPIC", "-o", marker,
                        os.path.join(BENCH, "step_marker.c"), "-ldl"], check=True)
        loop = os.path.join(work, "countdown_loop")
        subprocess.run([args.cc, "-O2", "-o", loop, os.path.join(BENCH, "countdown_loop.c")], check=True)
        preamble = os.path.join(work, "preamble")
        with open(preamble, "wb") as f:
            f.write(PREAMBLE)
        figures = {}
        for name, argv in (("nocto", [nocto] + COUNTDOWN), ("C loop", [loop, preamble, "3600"])):
            trace, maps = traced_run(argv, marker, work, name.replace(" ", "_"), args.seconds)
            figures[name] = step_figures(trace, maps, marker)

    print(f"nocto: {nocto}; one countdown step on an 80x24 pty, mean of "
          f"{figures['nocto']['steps']} and {figures['C loop']['steps']} steps")
    measures = ("instructions", "code lines", "code pages", "data pages")
    header = ("measure", "nocto", "C loop", "ratio")
    rows = [(m, f"{figures['nocto'][m]:.1f}", f"{figures['C loop'][m]:.1f}",
             f"{figures['nocto'][m] / figures['C loop'][m]:.2f}x") for m in measures]
    for name in ("nocto", "C loop"):
        by_object = figures[name]["code pages by object"]
        rows.append((f"code pages of {name}, by object", " ".join(
            f"{obj} {n:.1f}" for obj, n in by_object.items()), "", ""))
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
    for row in [header] + rows:
        print("  ".join(v.ljust(w) for v, w in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
