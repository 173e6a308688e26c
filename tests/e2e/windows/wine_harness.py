"""Runs the cross-built nocto.exe under Wine for end-to-end tests.

CTest sets NOCTO_BIN (nocto.exe), NOCTO_WINE_RUN (the wrapper that starts a
Windows program under Wine) and NOCTO_WINEPREFIX (the test run's throwaway
prefix, whose wineserver the wine_prefix fixture keeps running).

run_piped() connects the standard streams to pipes. ConsoleSession runs
nocto.exe in a tmux pane of a fixed size: started from a terminal, Wine gives
the program a real Windows console (GetConsoleMode succeeds on its handles)
and draws that console's screen in the pane, where tmux reads it back.
"""

import os
import shlex
import shutil
import subprocess
import time
import unittest
import uuid
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2]))
from tool_check import require_tool  # noqa: E402  (shared with the other harnesses)
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from harness import PipedProcess, banner  # noqa: E402,F401  (shared with the Linux tests)

NOCTO_BIN = os.environ.get("NOCTO_BIN", "")
WINE_RUN = os.environ.get("NOCTO_WINE_RUN", "")
SPAWN = os.environ.get("NOCTO_SPAWN", "")
CONSOLE_MODES = os.environ.get("NOCTO_CONSOLE_MODES", "")
PIPE_CLIENT = os.environ.get("NOCTO_PIPE_CLIENT", "")

# No colour variables and no CI, so that a test states the ones it needs; a
# UTF-8 locale, so that Wine reads non-ASCII arguments as UTF-8.
BASE_ENV = {
    k: v
    for k, v in os.environ.items()
    if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "TERM", "DISPLAY")
}
BASE_ENV["LC_ALL"] = "C.UTF-8"
# The countdowns' named pipes of this test file's own, so that no command of a
# test reaches a countdown of another test (or of anyone else).
BASE_ENV["NOCTO_PIPE_PREFIX"] = "nocto-test-" + uuid.uuid4().hex[:12]

BANNER = banner(os.environ.get("NOCTO_VERSION", "<NOCTO_VERSION not set>"))


def check_setup():
    if not NOCTO_BIN or not WINE_RUN:
        raise RuntimeError("NOCTO_BIN and NOCTO_WINE_RUN must be set (run through ctest)")


def env_with(**extra):
    env = dict(BASE_ENV)
    for key, value in extra.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def run_piped(args, env=None, timeout=60):
    """Runs nocto.exe with args under Wine; returns CompletedProcess with bytes."""
    check_setup()
    return subprocess.run(
        [WINE_RUN, NOCTO_BIN] + list(args),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=env if env is not None else BASE_ENV,
        timeout=timeout,
    )


def windows_path(path):
    """The path under Wine's drive Z:, which is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_with_command_line(command_line, env=None, timeout=60):
    """Runs nocto.exe with exactly this command line (a str; lone surrogates
    allowed), through nocto_spawn; returns CompletedProcess with bytes."""
    check_setup()
    data = command_line.encode("utf-16-le", "surrogatepass")
    units = [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]
    escaped = "".join(
        "\\\\" if u == 0x5C else chr(u) if 0x20 <= u < 0x7F else f"\\u{u:04x}"
        for u in units
    )
    return subprocess.run(
        [WINE_RUN, SPAWN, windows_path(NOCTO_BIN), escaped],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=env if env is not None else BASE_ENV,
        timeout=timeout,
    )


class ConsoleSession:
    """nocto.exe in a Wine console drawn in a tmux pane of cols x rows.

    The pane's shell prints "[exit N]" with nocto's exit status when it ends,
    and keeps the pane open so that the final screen can be read.
    stdout_file: a path to redirect standard output to instead of the console.
    stdin_file: a path to read standard input from instead of the console.
    program: a Windows program to start instead of nocto.exe, with args.
    """

    def __init__(self, args, cols=100, rows=30, env=None, stdout_file=None, program=None,
                 stdin_file=None):
        check_setup()
        self.name = "nocto-" + uuid.uuid4().hex[:12]
        words = [WINE_RUN] + ([program] if program else [NOCTO_BIN]) + list(args)
        command = " ".join(shlex.quote(a) for a in words)
        if stdout_file:
            command += " >" + shlex.quote(stdout_file)
        if stdin_file:
            command += " <" + shlex.quote(stdin_file)
        # Ctrl+C in the pane also sends SIGINT to the pane's shell, which must
        # live on to report the status. A handler (not an ignored signal,
        # which the children would inherit) keeps it alive.
        script = f'trap : INT; {command}; echo "[exit $?]"; sleep 600'
        run_env = dict(env if env is not None else BASE_ENV)
        # The tmux server of this session is private to the test: its own
        # socket, so that a user's tmux is never touched.
        self.socket = os.path.join(
            os.environ.get("TMPDIR", "/tmp"), f"{self.name}.tmux"
        )
        self._tmux(
            "new-session", "-d", "-s", self.name, "-x", str(cols), "-y", str(rows),
            "sh", "-c", script,
            env=run_env,
        )

    def _tmux(self, *args, env=None, check=True):
        result = subprocess.run(
            ["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env if env is not None else BASE_ENV,
            timeout=30,
        )
        if check and result.returncode != 0:
            raise RuntimeError(
                f"tmux {' '.join(args[:1])} failed ({result.returncode}): "
                + result.stderr.decode(errors="replace").strip()
            )
        return result

    def screen(self, escapes=False):
        """The pane's visible text, one string per row (trailing blanks removed)."""
        args = ["capture-pane", "-p", "-t", self.name]
        if escapes:
            args.insert(2, "-e")
        out = self._tmux(*args).stdout.decode("utf-8", "replace")
        return [line.rstrip() for line in out.split("\n")]

    def cursor_visible(self):
        out = self._tmux("display-message", "-p", "-t", self.name, "#{cursor_flag}")
        return out.stdout.decode().strip() == "1"

    def wait_for(self, predicate, timeout=30, interval=0.1, escapes=False):
        """Polls the screen until predicate(rows) holds; returns the rows, or
        None when the time is up or nocto.exe has ended without it.
        escapes: the rows as screen(escapes=True) gives them."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.screen(escapes=escapes)
            if predicate(rows):
                return rows
            ended = any(row.startswith("[exit ") for row in rows)
            if ended or time.monotonic() >= deadline:
                return None
            time.sleep(interval)

    def wait_for_text(self, text, timeout=30):
        return self.wait_for(lambda rows: any(text in row for row in rows), timeout)

    def send_keys(self, *keys):
        self._tmux("send-keys", "-t", self.name, *keys)

    def exit_status(self, timeout=30):
        """Waits for nocto.exe to end; returns its exit status."""
        rows = self.wait_for(lambda rows: any(r.startswith("[exit ") for r in rows), timeout)
        if rows is None:
            raise TimeoutError("nocto.exe did not end in time:\n" + "\n".join(self.screen()))
        line = next(r for r in rows if r.startswith("[exit "))
        return int(line[len("[exit "):-1])

    def close(self):
        self._tmux("kill-server", check=False)
        try:
            os.unlink(self.socket)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
