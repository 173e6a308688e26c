"""The desktop notice through the program's own D-Bus client, against
python3-dbusmock's notification daemon on a private session bus (never the
session's own: no real notice is shown), and with no session bus at all.

NOCTO_NOTICE_PROBE names a small program that shows one notice through the
same seam the program uses and says by its status whether it was shown.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import BASE_ENV
from mock_logind import PYTHON, require_tools

PROBE = os.environ.get("NOCTO_NOTICE_PROBE", "")
NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"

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


def probe(args, env, timeout=30):
    return subprocess.run([PROBE] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=timeout)


def session_env(address):
    env = dict(BASE_ENV)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    if address is not None:
        env["DBUS_SESSION_BUS_ADDRESS"] = address
    return env


class PrivateSessionBus:
    """A dbus-daemon for a session on a socket in a temporary directory, with
    dbusmock's notification daemon on it."""

    def __init__(self):
        import dbus

        self.dir = tempfile.mkdtemp(prefix="nocto-session-")
        socket = os.path.join(self.dir, "session_bus_socket")
        config = os.path.join(self.dir, "session.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.address = "unix:path=" + socket
        self._log = open(os.path.join(self.dir, "bus.log"), "w+b")
        self._daemon = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=self._log, stdin=subprocess.DEVNULL)
        self._mock = None
        self.bus = None
        try:
            if not self._daemon.stdout.readline().strip():
                self._log.seek(0)
                raise RuntimeError("dbus-daemon did not start: " + self._log.read().decode(errors="replace"))
            self._mock = subprocess.Popen(
                [PYTHON, "-m", "dbusmock", "--session", "--template", "notification_daemon"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._log,
                env=session_env(self.address))
            self.bus = dbus.bus.BusConnection(self.address)
            deadline = time.monotonic() + 30
            while not self.bus.name_has_owner(NOTIFICATIONS):
                if self._mock.poll() is not None or time.monotonic() > deadline:
                    self._log.seek(0)
                    raise RuntimeError("the notification mock did not come up: "
                                       + self._log.read().decode(errors="replace"))
                time.sleep(0.05)
            self.mock = dbus.Interface(self.bus.get_object(NOTIFICATIONS, NOTIFICATIONS_PATH),
                                       "org.freedesktop.DBus.Mock")
        except BaseException:
            self.close()
            raise

    def calls(self):
        """The daemon's calls, as (method, [plain python values])."""
        return [(str(method), [_plain(a) for a in args]) for _, method, args in self.mock.GetCalls()]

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
        self._daemon.stdout.close()
        self._log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def _plain(value):
    import dbus

    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, dbus.Byte):
        return ("byte", int(value))
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Array):
        return [_plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.UInt32, dbus.Int32)):
        return ("u" if isinstance(value, dbus.UInt32) else "i", int(value))
    return value


class NoticeOnThePrivateSessionBus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_tools(cls)
        if not os.path.isfile(PROBE):
            raise AssertionError("NOCTO_NOTICE_PROBE does not name the probe")
        cls.session = PrivateSessionBus()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_notify_carries_the_title_body_critical_urgency_and_timeout(self):
        result = probe(["Shutdown in 5 minutes", "Nocto will shut down at 14:30. Save your work.", "45"],
                       session_env(self.session.address))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertEqual(self.session.calls(), [(
            "Notify",
            ["Nocto", ("u", 0), "", "Shutdown in 5 minutes",
             "Nocto will shut down at 14:30. Save your work.", [],
             {"urgency": ("byte", 2)}, ("i", 45000)],
        )])


class NoSessionBus(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(PROBE):
            self.fail("NOCTO_NOTICE_PROBE does not name the probe")
        self.dir = tempfile.mkdtemp(prefix="nocto-nosession-")
        self.addCleanup(os.rmdir, self.dir)

    def test_no_session_bus_is_false_and_silent(self):
        for address in (None, "", "unix:path=" + os.path.join(self.dir, "no_socket"), "tcp:host=x"):
            with self.subTest(address=address):
                started = time.monotonic()
                result = probe(["Title", "Body", "10"], session_env(address))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", b""))
                # Nothing to wait for without a bus.
                self.assertLess(time.monotonic() - started, 5)


if __name__ == "__main__":
    unittest.main()
