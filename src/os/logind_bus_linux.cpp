// The system bus through sd-bus.

#include <systemd/sd-bus.h>

#include <memory>

#include "os/logind_bus.hpp"

namespace nocto {

namespace {

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// An sd_bus_error, freed with its owner.
class ScopedBusError {
 public:
  ScopedBusError() = default;
  ~ScopedBusError() { sd_bus_error_free(&error_); }
  ScopedBusError(const ScopedBusError&) = delete;
  ScopedBusError& operator=(const ScopedBusError&) = delete;

  sd_bus_error* get() { return &error_; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

const char* or_empty(const char* text) {
  return text != nullptr ? text : "";
}

class SdBusLogind final : public LogindBus {
 public:
  Status<int> connect() override {
    // The system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names.
    sd_bus* bus = nullptr;
    const int r = sd_bus_open_system(&bus);
    if (r < 0) {
      return make_err(-r);
    }
    bus_.reset(bus);
    // Nobody may be there to answer a password prompt; the requests say so
    // too (interactive = false).
    (void)sd_bus_set_allow_interactive_authorization(bus, 0);
    return Ok{};
  }

  Status<BusError> call(const LogindCall& call) override {
    ScopedBusError error;
    sd_bus_message* raw_reply = nullptr;
    int r;
    if (const bool* flag = std::get_if<bool>(&call.argument)) {
      r = sd_bus_call_method(bus_.get(), kService, kPath, kManager, call.method.c_str(),
                             error.get(), &raw_reply, "b", static_cast<int>(*flag));
    } else {
      r = sd_bus_call_method(bus_.get(), kService, kPath, kManager, call.method.c_str(),
                             error.get(), &raw_reply, "s",
                             std::get<std::string>(call.argument).c_str());
    }
    MessagePtr reply(raw_reply);
    if (r >= 0) {
      return Ok{};
    }
    if (!sd_bus_error_is_set(error.get())) {
      sd_bus_error_set_errno(error.get(), r);
    }
    return make_err(BusError{or_empty(error.get()->name), or_empty(error.get()->message)});
  }

 private:
  static constexpr const char* kService = "org.freedesktop.login1";
  static constexpr const char* kPath = "/org/freedesktop/login1";
  static constexpr const char* kManager = "org.freedesktop.login1.Manager";

  BusPtr bus_;
};

}  // namespace

std::unique_ptr<LogindBus> make_system_logind_bus() {
  return std::make_unique<SdBusLogind>();
}

}  // namespace nocto
