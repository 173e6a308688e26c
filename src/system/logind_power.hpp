#pragma once

#include <memory>
#include <string>
#include <variant>

#include "input/power_action.hpp"
#include "system/result.hpp"

namespace nocto {

// A D-Bus error reply (or a local failure of the call, which sd-bus names
// "System.Error.E...").
struct BusError {
  std::string name;
  std::string message;
};

// One call on org.freedesktop.login1.Manager with its single argument.
struct LogindCall {
  std::string method;
  std::variant<bool, std::string> argument;

  friend bool operator==(const LogindCall&, const LogindCall&) = default;
};

// The system bus, as far as the power actions need it.
class LogindBus {
 public:
  virtual ~LogindBus() = default;
  // Connects to the system bus; on failure the errno.
  virtual Status<int> connect() = 0;
  // Calls the method on logind's manager object and waits for the reply.
  virtual Status<BusError> call(const LogindCall& call) = 0;
};

// The logind request that performs the action. The power requests pass
// interactive = false: the action normally runs unattended, so logind must
// not wait for someone to type a password. Logoff and lock name the session
// as the empty string, which logind resolves from the caller's credentials
// to the caller's own session (the session the command was started in).
LogindCall logind_call(PowerAction action);

// The message and the error's name in parentheses, or the name alone when
// there is no message.
std::string bus_error_text(const BusError& error);

// Performs the action through systemd-logind; on failure the error's display
// text. Hibernate and sleep fail with their fixed messages; the others with
// the bus error, and a bus that cannot be reached with the system's message
// and errno.
Status<std::string> execute_logind_power_action(LogindBus& bus, PowerAction action);

// A connection to the real system bus, made when connect is called (Linux
// build only).
std::unique_ptr<LogindBus> make_system_logind_bus();

}  // namespace nocto
