#pragma once

// systemd-logind's manager object on the system bus, as far as Nocto calls it.

#include "base/result.hpp"
#include "os/dbus/bus_error.hpp"

#include <memory>
#include <string>
#include <variant>

namespace nocto {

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

// A connection to the real system bus, made when connect is called (Linux
// build only).
std::unique_ptr<LogindBus> make_system_logind_bus();

}  // namespace nocto
