// Idle sleep held off through systemd-logind: an "idle" inhibitor lock in
// "block" mode, held for as long as its descriptor stays open.
//
// The call is made with the program's own D-Bus client, on the bus's socket.

#include "os/session/idle_inhibitor.hpp"

#include "os/dbus/system_bus_posix.hpp"
#include "os/posix/unique_fd.hpp"
#include "os/session/logind_names.hpp"

#include <chrono>
#include <string>

namespace nocto {

namespace {

class LogindIdleInhibitor final : public IdleInhibitor {
 public:
  Status<std::string> hold(const std::string& why) override {
    release();
    // The connection is needed only for the call: logind keeps the lock for
    // as long as the descriptor it hands back is open. Nobody may be there
    // to answer a password prompt, so the call does not allow one.
    Result<UniqueFd, std::string> held = call_system_bus_for_fd(
        {logind::kService,
         logind::kManagerPath,
         logind::kManagerInterface,
         "Inhibit",
         {std::string("idle"), std::string("Nocto"), why, std::string("block")}},
        logind::kCallTimeout);
    if (!held) {
      return make_err(std::move(held.error()));
    }
    fd_ = std::move(held).value();
    return Ok{};
  }

  void release() override { fd_.reset(); }

 private:
  UniqueFd fd_;
};

}  // namespace

// Never destroyed: a hold asked for on a thread of its own may still be
// waiting for the bus while static objects are torn down after main has
// returned.
IdleInhibitor& system_idle_inhibitor() {
  static LogindIdleInhibitor& inhibitor = *new LogindIdleInhibitor;
  return inhibitor;
}

}  // namespace nocto
