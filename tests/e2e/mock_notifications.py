"""A private session bus with a mock notification daemon, for the notice tests.

The bus is a dbus-daemon of its own on a socket in a temporary directory; the
daemon is python3-dbusmock's notification_daemon template on it. A program
started with env_for() sees that bus as its session bus and a system bus that
does not exist, so no test can reach the desktop's own notifications.
"""

import os
import shutil
import subprocess
import tempfile
import time

from mock_logind import PYTHON, plain, require_tools  # noqa: F401 (require_tools is re-exported)

NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
MOCK = "org.freedesktop.DBus.Mock"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class MockNotifications:
    """A private session bus with the notification daemon's mock on it.

    notifications() lists the Notify calls it received, as dicts.
    """

    def __init__(self):
        import dbus  # only after require_tools()

        self.dir = tempfile.mkdtemp(prefix="nocto-session-")
        socket = os.path.join(self.dir, "session_bus_socket")
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.address = "unix:path=" + socket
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
                self._log.seek(0)
                raise RuntimeError("dbus-daemon did not start: " + self._log.read().decode(errors="replace"))
            self._mock = subprocess.Popen(
                [PYTHON, "-m", "dbusmock", "--session", "--template", "notification_daemon"],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=self._log,
                env=self.env_for(os.environ),
            )
            self.bus = dbus.bus.BusConnection(self.address)
            deadline = time.monotonic() + 30
            while not self.bus.name_has_owner(NOTIFICATIONS):
                if self._mock.poll() is not None or time.monotonic() > deadline:
                    self._log.seek(0)
                    raise RuntimeError(
                        "the notification mock did not come up: " + self._log.read().decode(errors="replace")
                    )
                time.sleep(0.05)
            self.mock = dbus.Interface(self.bus.get_object(NOTIFICATIONS, NOTIFICATIONS_PATH), MOCK)
        except BaseException:
            self.close()
            raise

    def env_for(self, base):
        """base with the private bus as the session bus and a system bus that does not exist."""
        env = dict(base)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-test/system_bus_socket"
        return env

    def notifications(self):
        """The Notify calls so far, each as a dict of its arguments."""
        names = ("app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints", "expire_timeout")
        found = []
        for _, method, args in self.mock.GetCalls():
            if str(method) != "Notify":
                continue
            call = dict(zip(names, args))
            call["hints"] = {str(k): plain(v) for k, v in call["hints"].items()}
            call["actions"] = [str(a) for a in call["actions"]]
            for key in ("app_name", "app_icon", "summary", "body"):
                call[key] = str(call[key])
            call["replaces_id"] = int(call["replaces_id"])
            call["expire_timeout"] = int(call["expire_timeout"])
            found.append(call)
        return found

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
