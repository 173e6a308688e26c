"""Power actions and the flush through the real binary, against a mock logind.

Every run here has DBUS_SYSTEM_BUS_ADDRESS set to a private bus started by the
test (or to a socket that does not exist): no test can reach the machine's own
system bus, so no action is ever performed for real.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import BANNER, BASE_ENV, NOCTO_BIN, PtySession
from mock_logind import MockLogind, MockLogindTestCase, require_tools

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
                self.assertEqual(calls, [expected])
                # A boolean on the bus, not a number that happens to be 0.
                if isinstance(expected[1][0], bool):
                    self.assertIs(type(calls[0][1][0]), bool)

    def test_flush_lines_then_two_second_pause_then_notice_then_action(self):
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
                # The action is two seconds away: logind has heard nothing yet.
                self.assertEqual(self.logind.calls(), [])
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

        flushed_at = next(t for t, line in lines if line.startswith("Flush completed"))
        notice_at = next(t for t, line in lines if line == NOTICE_LOCK)
        self.assertGreaterEqual(notice_at - flushed_at, 1.9)
        self.assertEqual(self.logind.calls(), [EXPECTED_CALLS["lock"]])


class RefusedActions(MockLogindTestCase):
    def test_refused_request_shows_bus_error_and_ends_with_status_1(self):
        self.logind.fail_method(
            "PowerOff", "b", "org.freedesktop.DBus.Error.AccessDenied", "Permission denied by the test"
        )
        result = run(["-t", "0", "-a", "shutdown"], self.env)
        self.assertEqual(
            result.stderr,
            b"Error executing power action: Permission denied by the test "
            b"(org.freedesktop.DBus.Error.AccessDenied)\n",
        )
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.endswith(b" action immediately...\n"), result.stdout)
        self.assertEqual(self.logind.calls(), [("PowerOff", [False])])

    def test_refused_hibernate_shows_its_fixed_message_and_the_reason(self):
        self.logind.fail_method(
            "Hibernate", "b", "org.freedesktop.login1.SleepVerbNotSupported", "Not supported"
        )
        result = run(["-t", "0", "-a", "hibernate"], self.env)
        self.assertEqual(
            result.stderr,
            b"Error executing power action: Failed to hibernate system: Not supported "
            b"(org.freedesktop.login1.SleepVerbNotSupported)\n",
        )
        self.assertEqual(result.returncode, 1)

    def test_refused_sleep_shows_its_fixed_message_and_the_reason(self):
        self.logind.fail_method(
            "Suspend", "b", "org.freedesktop.DBus.Error.AccessDenied", "Permission denied"
        )
        result = run(["-t", "0", "-a", "sleep"], self.env)
        self.assertEqual(
            result.stderr,
            b"Error executing power action: Failed to put system to sleep: Permission denied "
            b"(org.freedesktop.DBus.Error.AccessDenied)\n",
        )
        self.assertEqual(result.returncode, 1)

    def test_lock_outside_any_session_names_the_reason(self):
        self.logind.fail_method(
            "LockSession",
            "s",
            "org.freedesktop.login1.NoSessionForPID",
            "Caller does not belong to any known session.",
        )
        result = run(["-t", "0", "-a", "lock"], self.env)
        self.assertEqual(
            result.stderr,
            b"Error executing power action: Caller does not belong to any known session. "
            b"(org.freedesktop.login1.NoSessionForPID)\n",
        )
        self.assertEqual(result.returncode, 1)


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
                self.assertEqual(
                    result.stderr,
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
            r"\AError executing power action: .+ \(org\.freedesktop\.DBus\.Error\.ServiceUnknown\)\n\Z",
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
