"""The environment every benchmark runs nocto in: colour on, no CI, and the
system bus, the session bus and the trail's log socket all at paths that do
not exist, so that no run reaches the machine's logind, its desktop or its
log."""

import os

ENV = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI")}
ENV["TERM"] = "xterm-256color"
ENV["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-bench/system_bus_socket"
ENV["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/nocto-bench/session_bus_socket"
ENV["NOCTO_LOG_SOCKET"] = "/nonexistent/nocto-bench/log"
