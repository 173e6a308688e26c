#include "actions/logind_power.hpp"

#include "os/errors/errno_text.hpp"

namespace nocto {

LogindCall logind_call(PowerAction action) {
  switch (action) {
    case PowerAction::hibernate:
      return {"Hibernate", false};
    case PowerAction::sleep:
      return {"Suspend", false};
    case PowerAction::shutdown:
      return {"PowerOff", false};
    case PowerAction::restart:
      return {"Reboot", false};
    case PowerAction::logoff:
      return {"TerminateSession", std::string()};
    case PowerAction::lock:
      return {"LockSession", std::string()};
  }
  return {"", false};
}

Status<std::string> execute_logind_power_action(LogindBus& bus, PowerAction action) {
  const LogindCall call = logind_call(action);
  if (call.method.empty()) {
    return make_err(std::string("Unknown power action"));
  }

  Status<int> connected = bus.connect();
  if (!connected) {
    const int e = connected.error();
    return make_err("Could not connect to the system bus: " + errno_text_and_number(e));
  }

  Status<BusError> done = bus.call(call);
  if (done) {
    return Ok{};
  }
  // The suspend requests keep their fixed texts, followed by logind's reason
  // (hibernation not configured, a swap too small, ...), which is what the
  // user needs to put it right.
  switch (action) {
    case PowerAction::hibernate:
      return make_err("Failed to hibernate system: " + bus_error_text(done.error()));
    case PowerAction::sleep:
      return make_err("Failed to put system to sleep: " + bus_error_text(done.error()));
    default:
      return make_err(bus_error_text(done.error()));
  }
}

}  // namespace nocto
