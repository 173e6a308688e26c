"""Power actions and the flush through the real binary, against a mock logind.

Every run here has DBUS_SYSTEM_BUS_ADDRESS set to a private bus started by the
test (or to a socket that does not exist): no test can reach the machine's own
system bus, so no action is ever performed for real.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import BANNER, BASE_ENV, NOCTO_BIN, PtySession
from mock_logind import QUESTIONS, QUESTION_METHODS, MockLogind, MockLogindTestCase, require_tools

NOTICE_LOCK = "\u23F0 Executing \U0001F512 action immediately...\n"

# The request each action makes: the power requests with interactive = false,
# logoff and lock with the empty session name, which logind takes as the
# caller's own session.
EXPECTED_CALLS = {
    "hibernate": ("Hibernate", [False]),
    "sleep": ("Suspend", [False]),
    "shutdown": ("PowerOff", [False]),
    "restart": ("Reboot", [False]),
    "logoff": ("TerminateSession", [""]),
    "lock": ("LockSession", [""]),
}


def run(args, env, timeout=60):
    return subprocess.run(
        [NOCTO_BIN] + args,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=env,
        timeout=timeout,
    )


class ActionsReachLogind(MockLogindTestCase):
    def test_each_action_calls_its_method_once_and_ends_with_status_0(self):
        for action, expected in EXPECTED_CALLS.items():
            with self.subTest(action=action):
                self.logind.clear_calls()
                result = run(["-t", "0", "-a", action], self.env)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.returncode, 0)
                self.assertIn(b" action immediately...\n", result.stdout)
                calls = self.logind.calls()
                # The check's question first, then the request.
                self.assertEqual(calls, [QUESTIONS[action], expected])
                # A boolean on the bus, not a number that happens to be 0.
                if isinstance(expected[1][0], bool):
                    self.assertIs(type(calls[1][1][0]), bool)

    def test_flush_lines_then_two_second_pause_then_notice_then_action(self):
        started = time.monotonic()
        proc = subprocess.Popen(
            [NOCTO_BIN, "-t", "0", "-a", "lock", "-f"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=self.env,
        )
        self.addCleanup(proc.stderr.close)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        lines = []  # (arrival time, line)
        while True:
            line = proc.stdout.readline()
            if not line:
                break
            lines.append((time.monotonic(), line.decode("utf-8")))
            if line.startswith(b"Flush completed for  : "):
                # The action is two seconds away: logind has been asked, not told.
                self.assertEqual(self.logind.calls(), [QUESTIONS["lock"]])
        err = proc.stderr.read()
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertEqual(err, b"")

        text = "".join(line for _, line in lines)
        match = re.fullmatch(
            re.escape(BANNER)
            + r"  Action : .*\n  Time   : .*\n  Flush Disk  : \U0001F6BD Yes\n\n"
            r"Flushing file system : ((?:\S+ )*)\n"
            r"Flush completed for  : (\d+) drives\n\n" + re.escape(NOTICE_LOCK),
            text,
        )
        self.assertIsNotNone(match, text)
        listed = match.group(1).split()
        # Every listed mount point is a directory, and each is counted.
        for mount_point in listed:
            self.assertTrue(os.path.isdir(mount_point), mount_point)
        self.assertGreaterEqual(int(match.group(2)), len(listed))

        # The pause is the program's: the notice comes two seconds or more
        # after anything the program did, the flush among it (which came
        # before the pause: when its last line was read, logind had only been
        # asked).
        notice_at = next(t for t, line in lines if line == NOTICE_LOCK)
        self.assertGreaterEqual(notice_at - started, 2.0)
        self.assertEqual(self.logind.calls(), [QUESTIONS["lock"], EXPECTED_CALLS["lock"]])


# A request that logind refuses: action, the method made to fail (its
# signature, the error's name and message), and the error line, which names
# the action where the error alone would not.
REFUSALS = [
    ("shutdown", "PowerOff", "b", "org.freedesktop.DBus.Error.AccessDenied",
     "Permission denied by the test",
     b"Error executing power action: Permission denied by the test "
     b"(org.freedesktop.DBus.Error.AccessDenied)\n"),
    ("hibernate", "Hibernate", "b", "org.freedesktop.login1.SleepVerbNotSupported", "Not supported",
     b"Error executing power action: Failed to hibernate system: Not supported "
     b"(org.freedesktop.login1.SleepVerbNotSupported)\n"),
    ("sleep", "Suspend", "b", "org.freedesktop.DBus.Error.AccessDenied", "Permission denied",
     b"Error executing power action: Failed to put system to sleep: Permission denied "
     b"(org.freedesktop.DBus.Error.AccessDenied)\n"),
    ("lock", "LockSession", "s", "org.freedesktop.login1.NoSessionForPID",
     "Caller does not belong to any known session.",
     b"Error executing power action: Caller does not belong to any known session. "
     b"(org.freedesktop.login1.NoSessionForPID)\n"),
]


class RefusedActions(MockLogindTestCase):
    def test_a_refused_request_shows_the_bus_error_and_ends_with_status_1(self):
        for action, method, signature, error, message, line in REFUSALS:
            with self.subTest(action=action):
                self.logind.clear_calls()
                self.logind.fail_method(method, signature, error, message)
                result = run(["-t", "0", "-a", action], self.env)
                self.assertEqual(result.stderr, line)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stdout.endswith(b" action immediately...\n"), result.stdout)
                # After the refusal of a power request, who held it off is
                # asked (nobody here); a lock has nobody to be held off by.
                held_off = [] if action == "lock" else [("ListInhibitors", [])]
                self.assertEqual(self.logind.calls(),
                                 [QUESTIONS[action], EXPECTED_CALLS[action]] + held_off)


ALLOW = b"run Nocto as root, or allow it with a polkit rule (see the README)\n"
OUTSIDE = (b": Nocto is not running in a login session (as from cron, a service or systemd-run); "
           b"start it from within the session, in its terminal or desktop\n")

# Action x logind's answer -> status, and the line on standard error (the
# whole of it); None for a ready check. A refusal ends before any countdown,
# even one of 30 minutes, and nothing but the question reaches logind.
PREFLIGHT_TABLE = [
    ("hibernate", "yes", 0, b""),
    ("hibernate", "na", 1,
     b"Cannot hibernate: this system does not offer it (CanHibernate answers \"na\"); set up "
     b"hibernation (swap space as large as memory, and the resume device), or choose another "
     b"action\n"),
    ("hibernate", "no", 1,
     b"Cannot hibernate: logind does not allow this user to (CanHibernate answers \"no\"); "
     + ALLOW),
    ("hibernate", "challenge", 1,
     b"Cannot hibernate: logind would ask for a password, and Nocto never asks for one "
     b"(CanHibernate answers \"challenge\"); " + ALLOW),
    ("sleep", "yes", 0, b""),
    ("sleep", "na", 1,
     b"Cannot put the system to sleep: this system does not offer it (CanSuspend answers "
     b"\"na\"); choose another action\n"),
    ("sleep", "no", 1,
     b"Cannot put the system to sleep: logind does not allow this user to (CanSuspend answers "
     b"\"no\"); " + ALLOW),
    ("sleep", "challenge", 1,
     b"Cannot put the system to sleep: logind would ask for a password, and Nocto never asks for "
     b"one (CanSuspend answers \"challenge\"); " + ALLOW),
    ("shutdown", "yes", 0, b""),
    ("shutdown", "na", 1,
     b"Cannot shut down: this system does not offer it (CanPowerOff answers \"na\"); choose "
     b"another action\n"),
    ("shutdown", "no", 1,
     b"Cannot shut down: logind does not allow this user to (CanPowerOff answers \"no\"); "
     + ALLOW),
    ("shutdown", "challenge", 1,
     b"Cannot shut down: logind would ask for a password, and Nocto never asks for one "
     b"(CanPowerOff answers \"challenge\"); " + ALLOW),
    ("restart", "yes", 0, b""),
    ("restart", "na", 1,
     b"Cannot restart: this system does not offer it (CanReboot answers \"na\"); choose another "
     b"action\n"),
    ("restart", "no", 1,
     b"Cannot restart: logind does not allow this user to (CanReboot answers \"no\"); " + ALLOW),
    ("restart", "challenge", 1,
     b"Cannot restart: logind would ask for a password, and Nocto never asks for one (CanReboot "
     b"answers \"challenge\"); " + ALLOW),
    ("lock", "in a session", 0, b""),
    ("lock", "outside any session", 1, b"Cannot lock the session" + OUTSIDE),
    ("logoff", "in a session", 0, b""),
    ("logoff", "outside any session", 1, b"Cannot log off" + OUTSIDE),
]


class CheckBeforeTheCountdown(MockLogindTestCase):
    def tearDown(self):
        for method, _ in QUESTIONS.values():
            if method.startswith("Can"):
                self.logind.answer(method, "yes")
        self.logind.in_a_session()

    def set_answer(self, action, answer):
        if answer == "outside any session":
            self.logind.outside_any_session()
        elif answer != "in a session":
            self.logind.answer(QUESTIONS[action][0], answer)

    def test_each_answer_with_check_and_before_a_countdown(self):
        for action, answer, status, text in PREFLIGHT_TABLE:
            for args in (["--check", "-t", "0"], ["-t", "30"]):
                if status == 0 and "--check" not in args:
                    continue  # a ready countdown would run for 30 minutes
                with self.subTest(action=action, answer=answer, args=args):
                    self.logind.clear_calls()
                    self.set_answer(action, answer)
                    result = run(args + ["-a", action], self.env)
                    self.assertEqual(result.stderr, text)
                    self.assertEqual(result.returncode, status)
                    # The summary is the last thing on standard output: no
                    # countdown, no notice, no action.
                    self.assertTrue(result.stdout.endswith(b"No\n\n"), result.stdout)
                    self.assertEqual(self.logind.calls(), [QUESTIONS[action]])
                    self.tearDown()

    def test_a_refusal_comes_before_the_flush_and_the_action_at_once(self):
        self.logind.answer("CanHibernate", "na")
        result = run(["-t", "0", "-a", "hibernate", "-f"], self.env)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(b"Flushing", result.stdout)
        self.assertEqual(self.logind.calls(), [QUESTIONS["hibernate"]])

    def not_root(self):
        """Keyword arguments that run nocto as a user other than root, who
        overrides other programs' inhibitors and would not be warned."""
        if os.geteuid() != 0:
            return {}
        os.chmod(self.logind.dir, 0o755)
        return {"preexec_fn": lambda: (os.setgid(65534), os.setuid(65534))}

    def test_a_block_inhibitor_is_named_before_the_countdown_which_goes_on(self):
        held = self.logind.hold_inhibitor("shutdown:sleep", "Updater", "Installing updates")
        self.addCleanup(os.close, held)
        proc = subprocess.Popen([NOCTO_BIN, "-t", "5", "-a", "restart", "-A"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, env=self.env, **self.not_root())
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        out = b""
        while b"Press Ctrl+C to cancel...\n" not in out:
            line = proc.stdout.readline()
            self.assertTrue(line, out)
            out += line
        proc.send_signal(signal.SIGINT)
        out += proc.stdout.read()
        proc.stdout.close()
        self.assertEqual(proc.wait(timeout=10), 0, out)
        self.assertIn(
            b"  Flush Disk  :  No\n\n"
            b"Warning: Other programs hold off the restart: Updater (\"Installing updates\"); it "
            b"fails unless they let go by then\nPress Ctrl+C to cancel...", out)
        # --check says the same, and the action may still be tried: status 0.
        result = subprocess.run([NOCTO_BIN, "--check", "-t", "0", "-a", "sleep", "--force"],
                                stdin=subprocess.DEVNULL, capture_output=True, env=self.env,
                                timeout=60, **self.not_root())
        self.assertEqual(result.returncode, 0)
        self.assertEqual(
            result.stderr,
            b"Warning: Other programs hold off the sleep: Updater (\"Installing updates\"); it "
            b"fails unless they let go by then (--force cannot override them: only root or "
            b"polkit's ignore-inhibit can)\n")
        self.assertIn(b"  Force       : Yes, nothing open may stand in the way\n\n", result.stdout)
        # A lock has no inhibitor kind: nothing to say.
        result = run(["--check", "-t", "0", "-a", "lock"], self.env)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_root_overrides_the_inhibitors_and_is_not_warned(self):
        if os.geteuid() != 0:
            self.skipTest("needs root")
        held = self.logind.hold_inhibitor("shutdown", "Updater", "Installing updates")
        self.addCleanup(os.close, held)
        result = run(["--check", "-t", "30", "-a", "shutdown"], self.env)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_a_refused_request_names_who_held_it_off(self):
        held = self.logind.hold_inhibitor("shutdown", "Updater", "Installing updates")
        self.addCleanup(os.close, held)
        self.logind.fail_method("PowerOff", "b", "org.freedesktop.DBus.Error.AccessDenied",
                                "Operation denied due to active block inhibitor")
        self.addCleanup(self.logind.mock.AddMethod, "org.freedesktop.login1.Manager", "PowerOff",
                        "b", "", "")
        result = run(["-t", "0", "-a", "shutdown"], self.env)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.endswith(
            b"Error executing power action: Operation denied due to active block inhibitor "
            b"(org.freedesktop.DBus.Error.AccessDenied); held off by Updater "
            b"(\"Installing updates\")\n"), result.stderr)


class NoLogind(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nocto-nobus-")
        self.addCleanup(os.rmdir, self.dir)

    def test_no_bus_at_all_gives_a_clear_error_and_status_1(self):
        env = dict(BASE_ENV)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.dir, "no_socket")
        for action in EXPECTED_CALLS:
            with self.subTest(action=action):
                result = run(["-t", "0", "-a", action], env)
                # The check cannot ask, which is only a warning; the action
                # then fails for the same reason.
                self.assertEqual(
                    result.stderr,
                    b"Warning: Could not check in advance that the action can run: Could not "
                    b"connect to the system bus: No such file or directory (errno 2)\n"
                    b"Error executing power action: Could not connect to the system bus: "
                    b"No such file or directory (errno 2)\n",
                )
                self.assertEqual(result.returncode, 1)


class BusWithoutLogind(unittest.TestCase):
    # The private bus of MockLogind with the mock gone: the bus answers that
    # nobody provides logind.
    @classmethod
    def setUpClass(cls):
        require_tools(cls)
        cls.logind = MockLogind()
        cls.logind._mock.terminate()
        cls.logind._mock.wait(timeout=10)

    @classmethod
    def tearDownClass(cls):
        cls.logind.close()

    def test_missing_service_is_reported_with_the_bus_error_name(self):
        result = run(["-t", "0", "-a", "restart"], self.logind.env_for(BASE_ENV))
        self.assertRegex(
            result.stderr.decode("utf-8"),
            r"\AWarning: Could not check in advance that the action can run: .+ "
            r"\(org\.freedesktop\.DBus\.Error\.ServiceUnknown\)\n"
            r"Error executing power action: .+ \(org\.freedesktop\.DBus\.Error\.ServiceUnknown\)\n\Z",
        )
        self.assertEqual(result.returncode, 1)


class NeedsLibcAlone(unittest.TestCase):
    # Every bus call goes through the program's own D-Bus client: the
    # program needs no library but libc (and the loader that maps it), so it
    # runs wherever libc does, whatever else is installed.
    def test_the_only_needed_libraries_are_libc_and_the_loader(self):
        if shutil.which("readelf") is None:
            if os.environ.get("CI") == "true":
                self.fail("missing: readelf (binutils)")
            self.skipTest("missing: readelf (binutils)")
        dynamic = subprocess.run(["readelf", "-d", "-W", NOCTO_BIN], capture_output=True,
                                 check=True, text=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
        self.assertIn("libc.so.6", needed)
        symbols = subprocess.run(["readelf", "--dyn-syms", "-W", NOCTO_BIN], capture_output=True,
                                 check=True, text=True).stdout
        if re.search(r"__(asan|tsan|ubsan)_", symbols):
            # A sanitizer's runtime brings libraries of its own.
            self.assertFalse([n for n in needed if "systemd" in n or "dbus" in n], needed)
            return
        self.assertEqual([n for n in needed if not re.fullmatch(r"libc\.so\.6|ld-linux[-\w.]*", n)],
                         [], needed)


# Run as root inside a private mount namespace (unshare -m, propagation
# private): it refuses to go on unless its namespace differs from the one
# given, mounts a tmpfs on the empty directory given and, inside it, two more
# tmpfs whose sources are block device nodes made there (a number, never
# opened): one source with '#' in its name, one mounted on a path whose table
# line is over 8 KiB. Then runs nocto -f and prints its standard output. All
# of it goes when the namespace's last process ends.
NAMESPACE_SCRIPT = r"""
import ctypes, os, stat, subprocess, sys
outer_namespace, base, nocto = sys.argv[1:4]
if os.readlink("/proc/self/ns/mnt") == outer_namespace:
    sys.exit("not in a private mount namespace")
libc = ctypes.CDLL(None, use_errno=True)
def mount(source, target):
    if libc.mount(source.encode(), target.encode(), b"tmpfs", 0, b"size=64k") != 0:
        sys.exit(f"mount {target!r}: {os.strerror(ctypes.get_errno())}")
mount("nocto-test", base)
for name, minor in (("dev#1", 0xFFFFE), ("dev2", 0xFFFFF)):
    os.mknod(os.path.join(base, name), 0o600 | stat.S_IFBLK, os.makedev(7, minor))
hash_dir = os.path.join(base, "hash")
os.mkdir(hash_dir)
long_dir = os.path.join(base, "long")
os.mkdir(long_dir)
for _ in range(1700):
    long_dir += "/ "
    os.mkdir(long_dir)
mount(os.path.join(base, "dev#1"), hash_dir)
mount(os.path.join(base, "dev2"), long_dir)
result = subprocess.run([nocto, "-t", "0", "-a", "lock", "-f"], stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, timeout=60)
sys.stdout.buffer.write(result.stdout)
"""


class MountTableInPrivateNamespace(unittest.TestCase):
    def setUp(self):
        problem = None
        if shutil.which("unshare") is None:
            problem = "missing: unshare (util-linux)"
        elif os.geteuid() != 0:
            problem = "needs root for a private mount namespace"
        if problem is not None:
            if os.environ.get("CI") == "true":
                self.fail(problem)
            self.skipTest(problem)
        self.base = tempfile.mkdtemp(prefix="nocto-mounts-")
        self.addCleanup(os.rmdir, self.base)

    def test_flush_lists_long_and_hash_mount_points(self):
        result = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", sys.executable, "-c",
             NAMESPACE_SCRIPT, os.readlink("/proc/self/ns/mnt"), self.base, NOCTO_BIN],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=BASE_ENV, timeout=120,
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        text = result.stdout.decode("utf-8")
        listed = next(line for line in text.split("\n") if line.startswith("Flushing file system : "))
        long_dir = self.base + "/long" + "/ " * 1700
        hash_dir = self.base + "/hash"
        # Both are listed, in table order, by their whole mount points: the
        # source with '#' names its device node, and the long line is not cut.
        self.assertTrue(listed.endswith(" " + hash_dir + " " + long_dir + " "), listed[-200:])
        count = int(re.search(r"Flush completed for  : (\d+) drives\n", text).group(1))
        self.assertGreaterEqual(count, 2)


if __name__ == "__main__":
    unittest.main()
