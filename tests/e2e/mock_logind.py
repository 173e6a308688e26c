"""A private system bus with a mock systemd-logind, for the power-action tests.

The mock is python3-dbusmock's logind template on a private bus (see
private_bus.py): nothing here, nor any program started with env_for(), ever
sees the machine's own system bus.
"""

import unittest

from harness import BASE_ENV
from private_bus import MOCK, PYTHON, PrivateBus, missing_tools, plain, require_tools  # noqa: F401

LOGIND = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"

# What the check before the countdown asks for each action: nothing that acts.
QUESTIONS = {
    "hibernate": ("CanHibernate", []),
    "sleep": ("CanSuspend", []),
    "shutdown": ("CanPowerOff", []),
    "restart": ("CanReboot", []),
    "logoff": ("GetSession", [""]),
    "lock": ("GetSession", [""]),
}
QUESTION_METHODS = {method for method, _ in QUESTIONS.values()} | {"ListInhibitors"}


class MockLogind(PrivateBus):
    """A private system bus with logind's mock on it.

    calls() lists the (method, args) pairs the manager received; fail_method()
    makes one method answer with a D-Bus error.
    """

    def __init__(self):
        super().__init__("system", "logind", LOGIND, LOGIND_PATH)
        self.in_a_session()

    def in_a_session(self):
        """GetSession("") finds the caller's session, as for a program started in one.

        The template would answer with a path that ends in "/", which is no
        object path."""
        self.mock.AddMethod(MANAGER, "GetSession", "s", "o",
                            'ret = "/org/freedesktop/login1/session/" + (args[0] or "c1")')

    def outside_any_session(self):
        """GetSession("") answers as logind does for cron, a service or systemd-run."""
        self.fail_method("GetSession", "s", "org.freedesktop.login1.NoSessionForPID",
                         "Caller does not belong to any known session")

    def answer(self, method, value):
        """From now on the Can... method answers value ("yes", "na", "no", "challenge")."""
        self.mock.AddMethod(MANAGER, method, "", "s", "ret = {!r}".format(value))

    def hold_inhibitor(self, what, who, why, mode="block"):
        """Takes an inhibitor lock as another program would; held until the
        returned descriptor is closed."""
        manager = self._dbus.Interface(self.bus.get_object(LOGIND, LOGIND_PATH), MANAGER)
        return manager.Inhibit(what, who, why, mode).take()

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


class MockLogindTestCase(unittest.TestCase):
    """One mock logind for the class's tests; each test starts with no calls
    on it, and self.env runs the program against it."""

    @classmethod
    def setUpClass(cls):
        require_tools(cls)
        cls.logind = MockLogind()

    @classmethod
    def tearDownClass(cls):
        cls.logind.close()

    def setUp(self):
        self.logind.clear_calls()
        self.env = self.logind.env_for(BASE_ENV)
