// The system bus through the program's own D-Bus client: a connection for
// the one call a power action makes.

#include <unistd.h>

#include <chrono>
#include <memory>
#include <utility>

#include "os/logind_bus.hpp"
#include "os/system_bus_posix.hpp"

namespace nocto {

namespace {

// The usual wait for a D-Bus reply (libdbus and sd-bus wait as long), for the
// connection and for the call each.
constexpr std::chrono::milliseconds kTimeout{25'000};

class WireLogindBus final : public LogindBus {
 public:
  Status<int> connect() override {
    Result<UniqueFd, int> socket =
        connect_to_bus(system_bus_address(), std::chrono::steady_clock::now() + kTimeout);
    if (!socket) {
      return make_err(socket.error());
    }
    socket_ = std::move(socket).value();
    return Ok{};
  }

  Status<BusError> call(const LogindCall& call) override {
    dbus::Argument argument;
    if (const bool* flag = std::get_if<bool>(&call.argument)) {
      argument = *flag;
    } else {
      argument = std::get<std::string>(call.argument);
    }
    // The message's flags do not allow interactive authorization either:
    // nobody may be there to answer a password prompt.
    Result<BusReply, BusError> reply =
        call_on_bus(socket_.get(), ::geteuid(),
                    {"org.freedesktop.login1",
                     "/org/freedesktop/login1",
                     "org.freedesktop.login1.Manager",
                     call.method,
                     {std::move(argument)}},
                    PassFds::no, std::chrono::steady_clock::now() + kTimeout);
    if (!reply) {
      return make_err(std::move(reply.error()));
    }
    return Ok{};
  }

 private:
  UniqueFd socket_;
};

}  // namespace

std::unique_ptr<LogindBus> make_system_logind_bus() {
  return std::make_unique<WireLogindBus>();
}

}  // namespace nocto
