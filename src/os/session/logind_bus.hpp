#pragma once

// systemd-logind's manager object on the system bus, as far as Nocto calls it.

#include "base/result.hpp"
#include "os/dbus/bus_error.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace nocto {

// One call on org.freedesktop.login1.Manager with its single argument, or
// none (monostate).
struct LogindCall {
  std::string method;
  std::variant<bool, std::string, std::monostate> argument;

  friend bool operator==(const LogindCall&, const LogindCall&) = default;
};

// One inhibitor lock, as ListInhibitors lists it.
struct LogindInhibitor {
  // Colon-separated kinds: "shutdown", "sleep", "idle", ...
  std::string what;
  // The program that holds it, and why, in its own words.
  std::string who;
  std::string why;
  // "block", "delay" or "block-weak".
  std::string mode;
  std::uint32_t uid = 0;
  std::uint32_t pid = 0;

  friend bool operator==(const LogindInhibitor&, const LogindInhibitor&) = default;
};

// The system bus, as far as the power actions need it. A connection carries
// one call: connect again before the next.
class LogindBus {
 public:
  virtual ~LogindBus() = default;
  // Connects to the system bus; on failure the errno.
  virtual Status<int> connect() = 0;
  // Calls the method on logind's manager object and waits for the reply.
  virtual Status<BusError> call(const LogindCall& call) = 0;
  // The same, for a method whose reply is one string or object path
  // (CanPowerOff's "yes", GetSession's path): that text.
  virtual Result<std::string, BusError> ask(const LogindCall& call) = 0;
  // ListInhibitors.
  virtual Result<std::vector<LogindInhibitor>, BusError> list_inhibitors() = 0;
};

// A connection to the real system bus, made when connect is called, whose
// connection and calls wait at most timeout each (Linux build only).
std::unique_ptr<LogindBus> make_system_logind_bus(std::chrono::milliseconds timeout);

}  // namespace nocto
