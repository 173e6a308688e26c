#!/usr/bin/python3
"""How often a countdown wakes up, and how long `nocto --status` takes
against a running countdown.

Wake-ups are the voluntary context switches of all of nocto's threads
(/proc/PID/task/*/status), counted over a window well inside a countdown's
length, after its start-up has settled; each is a return from a wait. Three
cases:

  1. no terminal: standard output and error on pipes, as under a scheduler
     (goal: none between the things that are due; the end is beyond the
     window, and no notice is shown without a terminal);
  2. a terminal: an 80x24 pseudo-terminal, where the line is drawn every
     500 ms (goal: 2 per second, 120 per minute);
  3. waiting: on pipes, --after a child `sleep` that outlives the window, so
     that the whole window is the wait for it; here every context switch
     counts, voluntary and not (goal: none at all).

Then `nocto --status` is run --runs times against the countdown on pipes, and
against the one waiting for its child, and its wall time given (minimum,
median, maximum). With --before, the same wake-up counts for another build
(the one before the change, say) follow in the table.

No action is ever taken: each countdown is cancelled with `--cancel` (or
SIGINT) long before its end, both buses are paths that do not exist, and the
countdowns listen in a private XDG_RUNTIME_DIR made and removed here.

    bench/wakeups.py [--bin build/linux/nocto] [--window 30] [--runs 50] [--before OTHER_NOCTO]
"""

import argparse
import fcntl
import glob
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import tempfile
import termios
import time

from bench_env import ENV

PROMPT = b"Press Ctrl+C to cancel..."


def switches(pid, kinds=("voluntary_ctxt_switches:",)):
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith(kinds):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


ALL_SWITCHES = ("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")


def wait_for_prompt(read, timeout=10):
    seen = b""
    deadline = time.monotonic() + timeout
    while PROMPT not in seen:
        if time.monotonic() > deadline:
            raise RuntimeError("no prompt: " + repr(seen[-200:]))
        seen += read()
    return seen


def count(proc, window, kinds=("voluntary_ctxt_switches:",)):
    # Past the start-up: the idle hold's thread and the first frames.
    time.sleep(2)
    before = switches(proc.pid, kinds)
    time.sleep(window)
    after = switches(proc.pid, kinds)
    return (after - before) * 60.0 / window


def piped(binary, env, window, extra=(), kinds=("voluntary_ctxt_switches:",)):
    proc = subprocess.Popen([binary, "-t", "10", "-a", "lock", *extra], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    try:
        wait_for_prompt(lambda: proc.stdout.read1(4096))
        return proc, count(proc, window, kinds)
    except BaseException:
        proc.kill()
        proc.wait()
        raise


def stop(proc):
    proc.send_signal(signal.SIGINT)
    proc.wait(10)
    proc.stdout.close()


def on_terminal(binary, env, window):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    proc = subprocess.Popen([binary, "-t", "10", "-a", "lock"], stdin=slave, stdout=slave,
                            stderr=slave, env=env, start_new_session=True)
    os.close(slave)
    try:
        wait_for_prompt(lambda: os.read(master, 65536))
        # The terminal is read meanwhile, so that nocto never blocks on it.
        time.sleep(2)
        before = switches(proc.pid)
        deadline = time.monotonic() + window
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                os.read(master, 65536)
        after = switches(proc.pid)
        return (after - before) * 60.0 / window
    finally:
        proc.send_signal(signal.SIGINT)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        os.close(master)


def status_times(binary, env, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = subprocess.run([binary, "--status"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        times.append((time.perf_counter() - start) * 1000)
        if result.returncode != 0:
            raise RuntimeError("--status failed: " + repr(result.stderr))
    return times


def measure(binary, window, runs):
    runtime = tempfile.mkdtemp(prefix="nocto-bench-")
    os.chmod(runtime, 0o700)
    env = dict(ENV, XDG_RUNTIME_DIR=runtime)
    try:
        proc, pipes = piped(binary, env, window)
        try:
            times = status_times(binary, env, runs) if runs else []
        finally:
            stop(proc)
        terminal = on_terminal(binary, env, window)
        # Outlives the window and the --status runs; ended here.
        child = subprocess.Popen(["sleep", "100000"], stdin=subprocess.DEVNULL)
        try:
            proc, waiting = piped(binary, env, window, ["--after", str(child.pid)], ALL_SWITCHES)
            try:
                waiting_times = status_times(binary, env, runs) if runs else []
            finally:
                stop(proc)
        finally:
            child.kill()
            child.wait()
        return pipes, terminal, waiting, times, waiting_times
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/linux/nocto")
    parser.add_argument("--before", help="another build, measured the same way for comparison")
    parser.add_argument("--window", type=float, default=30.0, help="seconds counted")
    parser.add_argument("--runs", type=int, default=50, help="runs of --status")
    args = parser.parse_args()

    rows = [("nocto", *measure(args.bin, args.window, args.runs))]
    if args.before:
        rows.append(("before", *measure(args.before, args.window, 0)))
    print(f"Wake-ups per minute over {args.window:g} s (voluntary context switches, all threads)")
    print()
    print("| Build | No terminal (goal: 0) | Terminal (goal: 120) "
          "| Waiting for --after, no terminal, all switches (goal: 0) |")
    print("|---|---|---|---|")
    for name, pipes, terminal, waiting, _, _ in rows:
        print(f"| {name} | {pipes:.1f} | {terminal:.1f} | {waiting:.1f} |")
    times, waiting_times = rows[0][4], rows[0][5]
    if times:
        print()
        print(f"`nocto --status` against one running countdown, {len(times)} runs (ms)")
        print()
        print("| Countdown | Minimum | Median | Maximum |")
        print("|---|---|---|---|")
        for name, t in (("counting down", times), ("waiting for --after", waiting_times)):
            print(f"| {name} | {min(t):.2f} | {statistics.median(t):.2f} | {max(t):.2f} |")


if __name__ == "__main__":
    main()
