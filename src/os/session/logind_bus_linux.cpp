// The system bus through the program's own D-Bus client: one connection for
// each call.

#include "os/session/logind_bus.hpp"

#include "os/dbus/system_bus_posix.hpp"
#include "os/session/logind_names.hpp"

#include <chrono>
#include <memory>
#include <unistd.h>
#include <utility>

namespace nocto {

namespace {

// Turns the call's variant into the argument list that goes on the bus: a bool or a string gives a
// list of one, monostate an empty list. The list must match the method's signature, so a method
// without parameters needs monostate.
std::vector<dbus::Argument> arguments_of(const LogindCall& call) {
  if (const bool* flag = std::get_if<bool>(&call.argument)) {
    return {*flag};
  }
  if (const std::string* text = std::get_if<std::string>(&call.argument)) {
    return {*text};
  }
  return {};
}

class WireLogindBus final : public LogindBus {
 public:
  explicit WireLogindBus(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Replaces socket_ only on success; after a failure the member still holds what it held before.
  Status<int> connect() override {
    Result<UniqueFd, int> socket =
        connect_to_bus(system_bus_address(), std::chrono::steady_clock::now() + timeout_);
    if (!socket) {
      return make_err(socket.error());
    }
    socket_ = std::move(socket).value();
    return Ok{};
  }

  Status<BusError> call(const LogindCall& call) override {
    Result<BusReply, BusError> reply = send(call);
    if (!reply) {
      return make_err(std::move(reply.error()));
    }
    return Ok{};
  }

  Result<std::string, BusError> ask(const LogindCall& call) override {
    Result<BusReply, BusError> reply = send(call);
    if (!reply) {
      return make_err(std::move(reply.error()));
    }
    const dbus::Message& message = reply.value().message;
    // D-Bus strings and object paths are different types, so each is looked for in turn:
    // CanPowerOff's "yes" is found here, GetSession's path only by the second try.
    std::optional<std::string> text = dbus::first_string(message);
    if (!text) {
      text = dbus::first_object_path(message);
    }
    if (!text) {
      return make_err(BusError{"", "Unexpected reply from logind to " + call.method});
    }
    return std::move(*text);
  }

  Result<std::vector<LogindInhibitor>, BusError> list_inhibitors() override {
    Result<BusReply, BusError> reply = send({"ListInhibitors", std::monostate{}});
    if (!reply) {
      return make_err(std::move(reply.error()));
    }
    // Four strings and two numbers per entry. No value means the reply had another shape and is an
    // error; an array without entries is a success with an empty list.
    std::optional<std::vector<dbus::FourStringsTwoNumbers>> entries =
        dbus::first_ssssuu_array(reply.value().message);
    if (!entries) {
      return make_err(BusError{"", "Unexpected reply from logind to ListInhibitors"});
    }
    std::vector<LogindInhibitor> inhibitors;
    for (dbus::FourStringsTwoNumbers& entry : *entries) {
      // Filled by position, so this order must stay that of LogindInhibitor's fields: what, who,
      // why, mode, uid, pid.
      inhibitors.push_back({std::move(entry.s1), std::move(entry.s2), std::move(entry.s3),
                            std::move(entry.s4), entry.u1, entry.u2});
    }
    return inhibitors;
  }

 private:
  // The message's flags do not allow interactive authorization: nobody may
  // be there to answer a password prompt.
  Result<BusReply, BusError> send(const LogindCall& call) {
    // The deadline starts afresh here and does not share connect's: with a timeout of 3 s, connect
    // and one call may take 6 s together. No reply handled here carries a descriptor, hence
    // PassFds::no.
    return call_on_bus(socket_.get(), ::geteuid(),
                       {logind::kService, logind::kManagerPath, logind::kManagerInterface,
                        call.method, arguments_of(call)},
                       PassFds::no, std::chrono::steady_clock::now() + timeout_);
  }

  std::chrono::milliseconds timeout_;
  UniqueFd socket_;
};

}  // namespace

std::unique_ptr<LogindBus> make_system_logind_bus(std::chrono::milliseconds timeout) {
  return std::make_unique<WireLogindBus>(timeout);
}

}  // namespace nocto
