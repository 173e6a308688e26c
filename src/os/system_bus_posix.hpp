#pragma once

// One method call on the system bus, spoken directly on its Unix socket, for
// a call whose reply hands back a file descriptor (POSIX builds only). The
// idle inhibitor needs nothing more from the bus, and a countdown that starts
// this way never loads libsystemd and the libraries it pulls in.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os/dbus_wire.hpp"
#include "os/unique_fd_posix.hpp"

namespace nocto {

// A connected stream socket to the first of the address's Unix sockets that
// accepts one; on failure the errno of the last attempt, or EINVAL when the
// address names no Unix socket.
Result<UniqueFd, int> connect_to_bus(std::string_view address);

// On a connected socket: authenticates as uid, says hello, makes the call
// and waits for its reply, all before the deadline. The reply's first
// argument must be a descriptor; it comes back open, close-on-exec, and
// numbered 3 or above. On failure one line: the bus's error reply ("message
// (name)"), or what went wrong on the socket.
Result<UniqueFd, std::string> call_for_fd(int socket, uid_t uid, const dbus::MethodCall& call,
                                          std::chrono::steady_clock::time_point deadline);

// Both, on the system bus: DBUS_SYSTEM_BUS_ADDRESS when set, the usual socket
// otherwise; as this user, within timeout. A failure to connect reads
// "Could not connect to the system bus: " and the errno's text.
Result<UniqueFd, std::string> call_system_bus_for_fd(const dbus::MethodCall& call,
                                                     std::chrono::milliseconds timeout);

}  // namespace nocto
