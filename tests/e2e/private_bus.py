"""A private D-Bus bus with one of python3-dbusmock's templates on it.

The bus is a dbus-daemon started here on a socket in a temporary directory.
Nothing here, nor any program started with env_for(), ever sees the
machine's own buses: the variable for the bus's kind names the private
socket, and the other kind's names a socket that does not exist.

When dbus-daemon or dbusmock is missing the tests are skipped, except under
CI=true, where a missing tool is a failure.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

MOCK = "org.freedesktop.DBus.Mock"
PYTHON = "/usr/bin/python3"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""

# What a program started with env_for() finds for the bus it is not given.
NO_BUS = "unix:path=/nonexistent/nocto-test/{kind}_bus_socket"
VARIABLE = {"system": "DBUS_SYSTEM_BUS_ADDRESS", "session": "DBUS_SESSION_BUS_ADDRESS"}


def missing_tools():
    """The tools a private bus needs that are not here."""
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


def plain(value):
    """A D-Bus value as the plain Python value (dbus.Boolean -> bool, ...)."""
    import dbus

    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return value


class PrivateBus:
    """A private bus of kind ("system" or "session") with dbusmock's template
    on it, which owns name; mock is the template's object at path, through
    the mock interface (GetCalls, ClearCalls, AddMethod)."""

    def __init__(self, kind, template, name, path):
        import dbus  # only after require_tools()

        self._dbus = dbus
        self.kind = kind
        self.dir = tempfile.mkdtemp(prefix=f"nocto-{kind}-bus-")
        socket = os.path.join(self.dir, f"{kind}_bus_socket")
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(kind=kind, socket=socket))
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
        self.bus = None
        try:
            if not self._daemon.stdout.readline().decode().strip():
                raise RuntimeError("dbus-daemon did not start: " + self._logged())
            self._mock = subprocess.Popen(
                [PYTHON, "-m", "dbusmock", "--" + kind, "--template", template],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=self._log,
                env=self.env_for(os.environ),
            )
            self.bus = dbus.bus.BusConnection(self.address)
            deadline = time.monotonic() + 30
            while not self.bus.name_has_owner(name):
                if self._mock.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"the {template} mock did not come up: " + self._logged())
                time.sleep(0.05)
            self.mock = dbus.Interface(self.bus.get_object(name, path), MOCK)
        except BaseException:
            self.close()
            raise

    def _logged(self):
        self._log.seek(0)
        return self._log.read().decode(errors="replace")

    def env_for(self, base):
        """base with this bus for its kind, and the other kind's bus nowhere."""
        env = dict(base)
        for kind, variable in VARIABLE.items():
            env[variable] = self.address if kind == self.kind else NO_BUS.format(kind=kind)
        return env

    def close(self):
        if self.bus is not None:
            self.bus.close()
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
