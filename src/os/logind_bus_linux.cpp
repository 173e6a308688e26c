// The system bus through sd-bus, from libsystemd loaded when the bus is made.

#include "os/sd_bus_library_linux.hpp"

#include <memory>
#include <utility>

#include "os/logind_bus.hpp"

namespace nocto {

namespace {

class SdBusLogind final : public LogindBus {
 public:
  explicit SdBusLogind(const SdBusFunctions& sd) : sd_(sd) {}

  Status<int> connect() override {
    // The system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names.
    const int r = sd_.sd_bus_open_system(bus_.put());
    if (r < 0) {
      return make_err(-r);
    }
    // Nobody may be there to answer a password prompt; the requests say so
    // too (interactive = false).
    (void)sd_.sd_bus_set_allow_interactive_authorization(bus_.get(), 0);
    return Ok{};
  }

  Status<BusError> call(const LogindCall& call) override {
    SdBusError error;
    UniqueSdBusMessage reply;
    int r;
    if (const bool* flag = std::get_if<bool>(&call.argument)) {
      r = sd_.sd_bus_call_method(bus_.get(), kService, kPath, kManager, call.method.c_str(),
                                 error.get(), reply.put(), "b", static_cast<int>(*flag));
    } else {
      r = sd_.sd_bus_call_method(bus_.get(), kService, kPath, kManager, call.method.c_str(),
                                 error.get(), reply.put(), "s",
                                 std::get<std::string>(call.argument).c_str());
    }
    if (r >= 0) {
      return Ok{};
    }
    if (!sd_.sd_bus_error_is_set(error.get())) {
      sd_.sd_bus_error_set_errno(error.get(), r);
    }
    return make_err(bus_error(*error.get()));
  }

 private:
  static constexpr const char* kService = "org.freedesktop.login1";
  static constexpr const char* kPath = "/org/freedesktop/login1";
  static constexpr const char* kManager = "org.freedesktop.login1.Manager";

  const SdBusFunctions& sd_;
  UniqueSdBus bus_;
};

}  // namespace

Result<std::unique_ptr<LogindBus>, std::string> make_system_logind_bus() {
  Result<const SdBusFunctions*, std::string> sd = load_sd_bus();
  if (!sd) {
    return make_err(std::move(sd.error()));
  }
  return std::unique_ptr<LogindBus>(std::make_unique<SdBusLogind>(*sd.value()));
}

}  // namespace nocto
