"""A private system bus with a mock systemd-logind, for the power-action tests.

The bus is a dbus-daemon started here on a socket in a temporary directory;
the mock is python3-dbusmock's logind template on that bus. Nothing here, nor
any program started with env_for(), ever sees the machine's own system bus:
DBUS_SYSTEM_BUS_ADDRESS is always set to the private socket (or to a socket
that does not exist).

When dbus-daemon or dbusmock is missing the tests are skipped, except under
CI=true, where a missing tool is a failure.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

LOGIND = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"
MOCK = "org.freedesktop.DBus.Mock"
PYTHON = "/usr/bin/python3"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


def missing_tools():
    """The tools the mock needs that are not here."""
    missing = []
    if shutil.which("dbus-daemon") is None:
        missing.append("dbus-daemon (package dbus)")
    probe = subprocess.run(
        [PYTHON, "-c", "import dbus, dbusmock"],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    if probe.returncode != 0:
        missing.append("python3-dbusmock for " + PYTHON)
    return missing


def require_tools(test_case):
    """Skips test_case's class when a tool is missing; under CI=true, fails instead."""
    missing = missing_tools()
    if not missing:
        return
    message = "missing: " + ", ".join(missing)
    if os.environ.get("CI") == "true":
        raise AssertionError(message)
    raise unittest.SkipTest(message)


class MockLogind:
    """A private system bus with logind's mock on it.

    calls() lists the (method, args) pairs the manager received; fail_method()
    makes one method answer with a D-Bus error.
    """

    def __init__(self):
        import dbus  # only after require_tools()

        self._dbus = dbus
        self.dir = tempfile.mkdtemp(prefix="nocto-bus-")
        socket = os.path.join(self.dir, "system_bus_socket")
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.address = "unix:path=" + socket
        # The daemon's complaints (it cannot raise its file limit without
        # privileges, say) go to a log that a failed start shows.
        self._log = open(os.path.join(self.dir, "bus.log"), "w+b")
        self._daemon = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE,
            stderr=self._log,
            stdin=subprocess.DEVNULL,
        )
        self._mock = None
        try:
            printed = self._daemon.stdout.readline().decode().strip()
            if not printed:
                self._log.seek(0)
                raise RuntimeError("dbus-daemon did not start: " + self._log.read().decode(errors="replace"))
            self._mock = subprocess.Popen(
                [PYTHON, "-m", "dbusmock", "--system", "--template", "logind"],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=self._log,
                env=self.env_for({}),
            )
            self.bus = dbus.bus.BusConnection(self.address)
            deadline = time.monotonic() + 30
            while not self.bus.name_has_owner(LOGIND):
                if self._mock.poll() is not None or time.monotonic() > deadline:
                    self._log.seek(0)
                    raise RuntimeError(
                        "the logind mock did not come up: " + self._log.read().decode(errors="replace")
                    )
                time.sleep(0.05)
            self.mock = dbus.Interface(self.bus.get_object(LOGIND, LOGIND_PATH), MOCK)
        except BaseException:
            self.close()
            raise

    def env_for(self, base):
        """base with the private bus as the system bus (and a session bus that does not exist)."""
        env = dict(base)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self.address
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-test/session_bus_socket"
        return env

    def calls(self):
        """The manager's calls since the last clear, as (method, [python values])."""
        return [(str(method), [plain(a) for a in args]) for _, method, args in self.mock.GetCalls()]

    def inhibitors(self):
        """logind's ListInhibitors: (what, who, why, mode, uid, pid) tuples."""
        manager = self._dbus.Interface(self.bus.get_object(LOGIND, LOGIND_PATH), MANAGER)
        return [tuple(plain(v) for v in entry) for entry in manager.ListInhibitors()]

    def clear_calls(self):
        self.mock.ClearCalls()

    def fail_method(self, method, signature, error_name, message):
        """From now on method answers with the D-Bus error error_name: message."""
        code = "raise dbus.exceptions.DBusException({!r}, name={!r})".format(message, error_name)
        self.mock.AddMethod(MANAGER, method, signature, "", code)

    def close(self):
        bus = getattr(self, "bus", None)
        if bus is not None:
            bus.close()
            self.bus = None
        for proc in (self._mock, self._daemon):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self._daemon.stdout is not None:
            self._daemon.stdout.close()
        self._log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def plain(value):
    """A D-Bus value as the plain Python value (dbus.Boolean -> bool, ...)."""
    import dbus

    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return value
