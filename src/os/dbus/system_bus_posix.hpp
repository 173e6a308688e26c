#pragma once

// D-Bus spoken directly on a bus's Unix socket (POSIX builds only): a
// connection made within a deadline, the EXTERNAL authentication, Hello, and
// one method call whose reply comes back with only its own descriptors.
// Every call Nocto makes on a bus goes through here, so that no bus library
// is loaded, and none needs to be installed.

#include "base/result.hpp"
#include "os/dbus/bus_error.hpp"
#include "os/dbus/dbus_wire.hpp"
#include "os/posix/unique_fd.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace nocto {

// The system bus's address: DBUS_SYSTEM_BUS_ADDRESS when set (and the
// program is not set-user-id), the usual socket otherwise.
std::string system_bus_address();

// A connected stream socket to the first of the address's Unix sockets that
// accepts one before the deadline. The connection is made without blocking:
// a listener whose backlog is full is tried again until the deadline, and
// then ETIMEDOUT. On failure the errno of the last attempt, or EINVAL when
// the address names no Unix socket.
Result<UniqueFd, int> connect_to_bus(std::string_view address,
                                     std::chrono::steady_clock::time_point deadline);

// Whether the connection asks the bus to pass descriptors (needed for a
// reply that hands one back).
enum class PassFds : bool { no, yes };

// A method call's reply, with the descriptors that came with it and no
// others, each open and close-on-exec.
struct BusReply {
  dbus::Message message;
  std::vector<UniqueFd> fds;
};

// A conversation with a bus on a connected socket that the caller keeps
// open: authenticated and introduced (Hello), then any number of calls, and
// the signals that come meanwhile. Every wait has the deadline given.
class BusConnection {
 public:
  // Authenticates as uid and says hello, before the deadline.
  static Result<BusConnection, BusError> open(int socket, uid_t uid, PassFds pass_fds,
                                              std::chrono::steady_clock::time_point deadline);
  BusConnection(BusConnection&&) noexcept;
  BusConnection& operator=(BusConnection&&) noexcept;
  ~BusConnection();

  // One call and its reply. Signals that come first are kept for
  // next_signal (without their descriptors); other messages are dropped.
  Result<BusReply, BusError> call(const dbus::MethodCall& call,
                                  std::chrono::steady_clock::time_point deadline);
  // The next signal (one the bus was asked to route here with AddMatch, or
  // its own), or nothing once the deadline has passed or wake (a descriptor,
  // or -1 for none) can be read. An error when the bus breaks the protocol
  // or goes away.
  Result<std::optional<dbus::Message>, std::string> next_signal(
      std::chrono::steady_clock::time_point deadline, int wake);

 private:
  struct State;
  explicit BusConnection(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// On a connected socket: authenticates as uid, says hello, makes the call
// and waits for its reply, all before the deadline. On failure the bus's
// error reply, or, with an empty name, one line saying what went wrong on
// the socket. Descriptors that come with any other message are closed as
// soon as that message is read, and no message may bring more than a few.
Result<BusReply, BusError> call_on_bus(int socket, uid_t uid, const dbus::MethodCall& call,
                                       PassFds pass_fds,
                                       std::chrono::steady_clock::time_point deadline);

// A call whose reply's first argument is a descriptor: it comes back open,
// close-on-exec, and numbered 3 or above. On failure one line: the bus's
// error reply ("message (name)"), or what went wrong on the socket.
Result<UniqueFd, std::string> call_for_fd(int socket, uid_t uid, const dbus::MethodCall& call,
                                          std::chrono::steady_clock::time_point deadline);

// Both, on the system bus, as this process's effective user, within timeout.
// A failure to connect reads "Could not connect to the system bus: " and the
// errno's text.
Result<UniqueFd, std::string> call_system_bus_for_fd(const dbus::MethodCall& call,
                                                     std::chrono::milliseconds timeout);

}  // namespace nocto
