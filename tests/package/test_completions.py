"""The completions for bash, zsh and fish as each shell finds them once the
package is installed: option names, the six actions after -a/--action, sample
times after -t/--time.

Nothing tells a shell where the files are. Each shell runs in a mount
namespace of its own in which the package's /usr/share (or a source install's
/usr/local) lies over the machine's, as if it were installed, so that zsh
searches its default fpath, bash-completion's loader its own folders and fish
its vendor folders. The machine's own file systems are not touched."""

import os
import re
import subprocess
import tempfile
import unittest

from package_harness import BUILD_DIR, CMAKE, cpack, check_setup, require_tool, run

HERE = os.path.dirname(os.path.abspath(__file__))
ACTIONS = ["hibernate", "sleep", "shutdown", "restart", "logoff", "lock"]
LONG = ["--time", "--action", "--ascii", "--flush", "--after", "--help"]
SHORT = ["-t", "-a", "-A", "-f", "-h"]
# The commands that steer a running countdown, offered on an empty line.
STEER = ["--status", "--cancel", "--postpone", "--version"]
TIMES = ["0", "30", "14:30"]
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

tmp = None
deb_root = None
source_root = None


def setUpModule():
    global tmp, deb_root, source_root
    check_setup()
    tmp = tempfile.TemporaryDirectory()
    deb = cpack("DEB", os.path.join(tmp.name, "out"))
    deb_root = os.path.join(tmp.name, "deb")
    run(["dpkg-deb", "-x", deb, deb_root])
    # A plain source install, with the default prefix.
    source_root = os.path.join(tmp.name, "source")
    run([CMAKE, "--install", BUILD_DIR, "--prefix", "/usr/local"],
        env=dict(os.environ, DESTDIR=source_root))


def tearDownModule():
    if tmp is not None:
        tmp.cleanup()


def shell_env(home):
    """No user configuration of any shell: a home and XDG folders of its own."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "BASH_", "ZDOTDIR"))}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), TERM="dumb", LC_ALL="C.UTF-8",
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/nocto-test/system_bus_socket",
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/nocto-test/session_bus_socket")
    return env


def require_namespace(test):
    """An overlay in a private mount namespace needs unshare and root."""
    require_tool(test, "unshare")
    if os.geteuid() != 0:
        if os.environ.get("CI") == "true":
            test.fail("the completion tests need root for a private mount namespace")
        raise unittest.SkipTest("not root: no private mount namespace")


def installed(root, prefix, args, **kwargs):
    """Runs args where root's prefix/share lies over the machine's."""
    share = os.path.join(prefix, "share")
    overlay = (f'mount -t overlay nocto-test -o "lowerdir=$1$2:$2" "$2" && shift 2 '
               '&& exec "$@"')
    return subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c", overlay, "sh",
         root, share] + args, capture_output=True, text=True, timeout=60, **kwargs)


def sleeper(test):
    """A process of a name of the test's own, for the completion of --after;
    ended when the test ends. Returns its name and id."""
    folder = tempfile.mkdtemp(prefix="nocto-cmpl-")
    name = "nocto-c%d" % (os.getpid() % 100000)
    path = os.path.join(folder, name)
    run(["cp", "/bin/sleep", path])
    proc = subprocess.Popen([path, "1000"], stdin=subprocess.DEVNULL)

    def end():
        proc.kill()
        proc.wait()
        os.unlink(path)
        os.rmdir(folder)

    test.addCleanup(end)
    return name, proc.pid


def bash_words(line):
    """COMP_WORDS as bash makes them: split at blanks, with every run of ':'
    or '=' (two of COMP_WORDBREAKS) a word of its own."""
    words = []
    for token in re.split(r"[ \t]+", line):
        words += [w for w in re.split(r"([:=]+)", token) if w] or [""]
    return words


class Bash(unittest.TestCase):
    """The function that bash-completion's loader registers for nocto, called
    with COMP_WORDS, COMP_LINE and COMP_POINT as bash sets them for a Tab at
    the end of the line."""

    SCRIPT = r'''
source /usr/share/bash-completion/bash_completion
# What the first Tab after "nocto" does: the loader finds and sources the file.
__load_completion nocto || { echo "no completion loaded for nocto" >&2; exit 3; }
spec=$(complete -p nocto) || exit 4
if [ "$1" = --spec ]; then echo "$spec"; exit; fi
func=${spec#*-F }; func=${func%% *}
COMP_LINE=$1; COMP_POINT=${#1}; shift
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
"$func" nocto "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''

    def bash(self, root, prefix, args):
        require_tool(self, "bash")
        require_namespace(self)
        if not os.path.exists(BASH_COMPLETION):
            if os.environ.get("CI") == "true":
                self.fail("bash-completion is not installed")
            self.skipTest("bash-completion is not installed")
        with tempfile.TemporaryDirectory() as home:
            result = installed(root, prefix,
                               ["bash", "--norc", "--noprofile", "-c", self.SCRIPT, "bash"] + args,
                               env=shell_env(home))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return result.stdout

    def complete(self, line, root=None, prefix="/usr"):
        out = self.bash(root or deb_root, prefix, [line] + bash_words(line))
        return [entry for entry in out.split("\n") if entry]

    def test_cases(self):
        for line, expected in [
            ("nocto ", LONG + STEER),
            ("nocto -", LONG + STEER + SHORT),
            ("nocto --a", ["--action", "--ascii", "--after"]),
            ("nocto --status ", ["--json"]),
            ("nocto --cancel ", []),
            ("nocto -a ", ACTIONS),
            ("nocto --action s", ["sleep", "shutdown"]),
            ("nocto --action=re", ["restart"]),
            ("nocto -t ", TIMES),
            ("nocto --time=", TIMES),
            ("nocto -t 3", ["30"]),
            ("nocto -a x", []),
            # ':' breaks words, and readline replaces only what follows the
            # last one: "14:" must gain "30", not ":30".
            ("nocto -t 14:", ["30"]),
            ("nocto -t 14:3", ["30"]),
            ("nocto --time=14:", ["30"]),
            # An option already given, in either spelling or in a bundle, is
            # not offered again.
            ("nocto -A --", ["--time", "--action", "--flush", "--after", "--help"]),
            ("nocto --ascii -", ["--time", "--action", "--flush", "--after", "--help",
                                 "-t", "-a", "-f", "-h"]),
            ("nocto -At30 -", ["--action", "--flush", "--after", "--help", "-a", "-f", "-h"]),
            ("nocto --time=14:30 -a lock ", ["--ascii", "--flush", "--after", "--help"]),
            # --after may be given again.
            ("nocto --after 1 -", LONG + SHORT),
            ("nocto -a lock -t ", TIMES),
        ]:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)

    def test_after_offers_running_processes_by_name_and_id(self):
        name, pid = sleeper(self)
        self.assertEqual(self.complete("nocto --after " + name[:-2]), [name])
        self.assertIn(str(pid), self.complete("nocto -t 5 --after %d" % pid))

    def test_registered_for_nocto(self):
        self.assertEqual(self.bash(deb_root, "/usr", ["--spec"]).strip(),
                         "complete -F _nocto nocto")

    def test_source_install_is_found(self):
        self.assertEqual(self.complete("nocto -a ", source_root, "/usr/local"), ACTIONS)


class Zsh(unittest.TestCase):
    """_nocto through zsh's completion system, in an interactive zsh on a
    pseudo-terminal with its default fpath: the matches offered after Tab."""

    def complete(self, line, root=None, prefix="/usr"):
        require_tool(self, "zsh")
        require_namespace(self)
        with tempfile.TemporaryDirectory() as home:
            result = installed(root or deb_root, prefix,
                               ["zsh", "-f", os.path.join(HERE, "zsh_capture.zsh"), line],
                               env=shell_env(home))
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(m for m in result.stdout.split("\n") if m)

    def test_package_folder_is_on_the_default_fpath(self):
        require_tool(self, "zsh")
        fpath = run(["zsh", "-f", "-c", "print -rl -- $fpath"]).stdout.split("\n")
        folders = [os.path.dirname(os.path.relpath(os.path.join(d, f), deb_root))
                   for d, _, files in os.walk(deb_root) for f in files if f == "_nocto"]
        self.assertEqual(["usr/share/zsh/vendor-completions"], folders)
        self.assertIn("/usr/share/zsh/vendor-completions", fpath)

    def test_cases(self):
        for line, expected in [
            ("nocto -", LONG + SHORT + STEER + ["--json"]),
            ("nocto --a", ["--action", "--ascii", "--after"]),
            ("nocto -A --", ["--action", "--flush", "--after", "--help", "--time"]),
            ("nocto -a ", ACTIONS),
            ("nocto --action=s", ["sleep", "shutdown"]),
            ("nocto -t ", TIMES),
            ("nocto --time=1", ["14:30"]),
        ]:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(expected))

    def test_after_offers_running_processes_by_name_and_id(self):
        name, pid = sleeper(self)
        self.assertEqual(self.complete("nocto --after " + name[:-2]), [name])
        self.assertIn(str(pid), self.complete("nocto --after %d" % pid))

    def test_source_install_is_found(self):
        self.assertEqual(self.complete("nocto -a ", source_root, "/usr/local"), sorted(ACTIONS))


class Fish(unittest.TestCase):
    """nocto.fish through fish's own `complete -C`, found in its vendor
    folders. fish loads a command's completions only for a command it can
    find, so the package's program is on the PATH, as it is once installed."""

    def complete(self, line):
        require_tool(self, "fish")
        require_namespace(self)
        with tempfile.TemporaryDirectory() as home:
            env = shell_env(home)
            env["PATH"] = os.path.join(deb_root, "usr/bin") + os.pathsep + env.get("PATH", "")
            result = installed(deb_root, "/usr", ["fish", "-c", "complete -C $argv[1]", line],
                               env=env)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return sorted(entry.split("\t")[0] for entry in result.stdout.split("\n") if entry)

    def test_cases(self):
        for line, expected in [
            ("nocto -", LONG + SHORT + STEER),
            ("nocto --a", ["--action", "--ascii", "--after"]),
            ("nocto --status --j", ["--json"]),
            ("nocto -a ", ACTIONS),
            ("nocto --action=s", ["--action=shutdown", "--action=sleep"]),
            ("nocto -t ", TIMES),
            # No file names: nocto takes none.
            ("nocto ", []),
        ]:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(expected))

    def test_after_offers_running_processes_by_name_and_id(self):
        name, pid = sleeper(self)
        self.assertEqual(self.complete("nocto --after " + name[:-2]), [name])
        self.assertIn(str(pid), self.complete("nocto --after %d" % pid))


if __name__ == "__main__":
    unittest.main()
