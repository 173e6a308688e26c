// The system bus through the program's own D-Bus client: a connection for
// the one call a power action makes.

#include "os/session/logind_bus.hpp"

#include "os/dbus/system_bus_posix.hpp"
#include "os/session/logind_names.hpp"

#include <chrono>
#include <memory>
#include <unistd.h>
#include <utility>

namespace nocto {

namespace {

class WireLogindBus final : public LogindBus {
 public:
  Status<int> connect() override {
    Result<UniqueFd, int> socket = connect_to_bus(
        system_bus_address(), std::chrono::steady_clock::now() + logind::kCallTimeout);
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
                    {logind::kService,
                     logind::kManagerPath,
                     logind::kManagerInterface,
                     call.method,
                     {std::move(argument)}},
                    PassFds::no, std::chrono::steady_clock::now() + logind::kCallTimeout);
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
