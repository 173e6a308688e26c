// Idle sleep held off through systemd-logind: an "idle" inhibitor lock in
// "block" mode, held for as long as its descriptor stays open.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/errno_text.hpp"
#include "os/idle_inhibitor.hpp"
#include "os/sd_bus_library_linux.hpp"
#include "os/unique_fd_posix.hpp"

namespace nocto {

namespace {

// A D-Bus error reply as "message (name)", or a local failure by its errno.
std::string bus_error_text(const sd_bus_error& error, int e) {
  if (error.name == nullptr) {
    return errno_text_and_number(e);
  }
  return bus_error_text(bus_error(error));
}

class LogindIdleInhibitor final : public IdleInhibitor {
 public:
  Status<std::string> hold(const std::string& why) override {
    release();
    Result<const SdBusFunctions*, std::string> loaded = load_sd_bus();
    if (!loaded) {
      return make_err(std::move(loaded.error()));
    }
    const SdBusFunctions& sd = *loaded.value();
    // The system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names. The
    // connection is needed only for the call: logind keeps the lock for as
    // long as the descriptor it hands back is open.
    UniqueSdBus bus;
    if (const int r = sd.sd_bus_open_system(bus.put()); r < 0) {
      return make_err("Could not connect to the system bus: " + errno_text_and_number(-r));
    }
    // Nobody may be there to answer a password prompt.
    (void)sd.sd_bus_set_allow_interactive_authorization(bus.get(), 0);

    SdBusError error;
    UniqueSdBusMessage reply;
    const int r =
        sd.sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "Inhibit", error.get(), reply.put(),
                              "ssss", "idle", "Nocto", why.c_str(), "block");
    if (r < 0) {
      return make_err(bus_error_text(*error.get(), -r));
    }

    // The descriptor belongs to the reply; a copy of it outlives both the
    // reply and the connection.
    int fd = -1;
    if (const int read = sd.sd_bus_message_read(reply.get(), "h", &fd); read < 0) {
      return make_err("Could not read logind's reply: " + errno_text_and_number(-read));
    }
    UniqueFd held(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!held) {
      return make_err("Could not keep logind's descriptor: " + errno_text_and_number(errno));
    }
    fd_ = std::move(held);
    return Ok{};
  }

  void release() override { fd_.reset(); }

 private:
  UniqueFd fd_;
};

}  // namespace

IdleInhibitor& system_idle_inhibitor() {
  static LogindIdleInhibitor inhibitor;
  return inhibitor;
}

}  // namespace nocto
