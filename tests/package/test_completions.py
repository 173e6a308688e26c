"""The completions for bash, zsh and fish, each run in its own shell: option
names, the six actions after -a/--action, sample times after -t/--time."""

import os
import subprocess
import tempfile
import unittest

from package_harness import SOURCE_DIR, check_setup, require_tool

HERE = os.path.dirname(os.path.abspath(__file__))
ACTIONS = ["hibernate", "sleep", "shutdown", "restart", "logoff", "lock"]
LONG = ["--time", "--action", "--ascii", "--flush", "--help"]
SHORT = ["-t", "-a", "-A", "-f", "-h"]
TIMES = ["0", "30", "14:30"]


def completions_dir():
    check_setup()
    return os.path.join(SOURCE_DIR, "completions")


def shell_env(home):
    """No user configuration of any shell: a home and XDG folders of its own."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "BASH_", "ZDOTDIR"))}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), TERM="dumb", LC_ALL="C.UTF-8")
    return env


class Bash(unittest.TestCase):
    """The completion function, given COMP_WORDS and COMP_CWORD as bash splits
    the line (at blanks, ':' and '=')."""

    def complete(self, words):
        require_tool(self, "bash")
        script = (
            'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
            'COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; _nocto; printf "%s\\n" "${COMPREPLY[@]}"')
        with tempfile.TemporaryDirectory() as home:
            result = subprocess.run(
                ["bash", "--norc", "--noprofile", "-c", script, "bash",
                 os.path.join(completions_dir(), "nocto.bash")] + words,
                capture_output=True, text=True, env=shell_env(home), timeout=30)
        self.assertEqual(result.stderr, "")
        return [line for line in result.stdout.split("\n") if line]

    def test_cases(self):
        for words, expected in [
            (["nocto", ""], LONG),
            (["nocto", "-"], LONG + SHORT),
            (["nocto", "--a"], ["--action", "--ascii"]),
            (["nocto", "-A", "--f"], ["--flush"]),
            (["nocto", "-a", ""], ACTIONS),
            (["nocto", "--action", "s"], ["sleep", "shutdown"]),
            (["nocto", "--action", "=", "re"], ["restart"]),
            (["nocto", "-t", ""], TIMES),
            (["nocto", "--time", "=", ""], TIMES),
            (["nocto", "--time", "="], TIMES),
            (["nocto", "-t", "3"], ["30"]),
            # A clock time arrives in pieces; only the last piece is replaced.
            (["nocto", "-t", "14", ":"], [":30"]),
            (["nocto", "-t", "14", ":", "3"], ["30"]),
            (["nocto", "-a", "lock", "-t", ""], TIMES),
            (["nocto", "-a", "x"], []),
        ]:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words), expected)

    def test_registered_for_nocto(self):
        with tempfile.TemporaryDirectory() as home:
            result = subprocess.run(
                ["bash", "--norc", "--noprofile", "-c", 'source "$1"; complete -p nocto', "bash",
                 os.path.join(completions_dir(), "nocto.bash")],
                capture_output=True, text=True, env=shell_env(home), timeout=30)
        self.assertEqual(result.stdout.strip(), "complete -F _nocto nocto")


class Zsh(unittest.TestCase):
    """_nocto through zsh's completion system, in an interactive zsh on a
    pseudo-terminal: the matches offered after Tab."""

    def complete(self, line):
        require_tool(self, "zsh")
        with tempfile.TemporaryDirectory() as home:
            env = shell_env(home)
            env["NOCTO_COMPLETIONS"] = completions_dir()
            result = subprocess.run(
                ["zsh", "-f", os.path.join(HERE, "zsh_capture.zsh"), line],
                capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(m for m in result.stdout.split("\n") if m)

    def test_cases(self):
        for line, expected in [
            ("nocto -", LONG + SHORT),
            ("nocto --a", ["--action", "--ascii"]),
            ("nocto -A --", ["--action", "--flush", "--help", "--time"]),
            ("nocto -a ", ACTIONS),
            ("nocto --action=s", ["sleep", "shutdown"]),
            ("nocto -t ", TIMES),
            ("nocto --time=1", ["14:30"]),
        ]:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(expected))


class Fish(unittest.TestCase):
    """nocto.fish through fish's own `complete -C`."""

    def complete(self, line):
        require_tool(self, "fish")
        with tempfile.TemporaryDirectory() as home:
            result = subprocess.run(
                ["fish", "--no-config", "-c", 'source $argv[1]; complete -C $argv[2]',
                 os.path.join(completions_dir(), "nocto.fish"), line],
                capture_output=True, text=True, env=shell_env(home), timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return sorted(entry.split("\t")[0] for entry in result.stdout.split("\n") if entry)

    def test_cases(self):
        for line, expected in [
            ("nocto -", LONG + SHORT),
            ("nocto --a", ["--action", "--ascii"]),
            ("nocto -a ", ACTIONS),
            ("nocto --action=s", ["--action=shutdown", "--action=sleep"]),
            ("nocto -t ", TIMES),
            # No file names: nocto takes none.
            ("nocto ", []),
        ]:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(expected))


if __name__ == "__main__":
    unittest.main()
