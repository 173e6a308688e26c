"""A private session bus with a mock notification daemon, for the notice tests.

The bus is a dbus-daemon of its own on a socket in a temporary directory; the
daemon is python3-dbusmock's notification_daemon template on it. A program
started with env_for() sees that bus as its session bus and a system bus that
does not exist, so no test can reach the desktop's own notifications.
"""

from private_bus import PrivateBus, plain, require_tools  # noqa: F401 (require_tools is re-exported)

NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"


class MockNotifications(PrivateBus):
    """A private session bus with the notification daemon's mock on it.

    notifications() lists the Notify calls it received, as dicts.
    """

    def __init__(self):
        super().__init__("session", "notification_daemon", NOTIFICATIONS, NOTIFICATIONS_PATH)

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
