"""The desktop notice through the program's own D-Bus client, against
python3-dbusmock's notification daemon on a private session bus (never the
session's own: no real notice is shown), and with no session bus at all.

NOCTO_NOTICE_PROBE names a small program that shows one notice through the
same seam the program uses and says by its status whether it was shown.
"""

import os
import subprocess
import tempfile
import time
import unittest

from harness import BASE_ENV
from mock_notifications import MockNotifications, require_tools

PROBE = os.environ.get("NOCTO_NOTICE_PROBE", "")


def probe(args, env, timeout=30):
    return subprocess.run([PROBE] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=timeout)


def session_env(address):
    env = dict(BASE_ENV)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    if address is not None:
        env["DBUS_SESSION_BUS_ADDRESS"] = address
    return env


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
        cls.session = MockNotifications()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_notify_carries_the_title_body_critical_urgency_and_timeout(self):
        result = probe(["Shutdown in 5 minutes", "Nocto will shut down at 14:30. Save your work.", "45"],
                       session_env(self.session.address))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        calls = [(str(method), [_plain(a) for a in args])
                 for _, method, args in self.session.mock.GetCalls()]
        self.assertEqual(calls, [(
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
