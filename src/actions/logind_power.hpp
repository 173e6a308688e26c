#pragma once

// The power actions on Linux, as requests to systemd-logind over the bus seam.

#include "base/result.hpp"
#include "domain/power_action.hpp"
#include "os/session/logind_bus.hpp"

#include <string>

namespace nocto {

// The logind request that performs the action. The power requests pass
// interactive = false: the action normally runs unattended, so logind must
// not wait for someone to type a password. Logoff and lock name the session
// as the empty string, which logind resolves from the caller's credentials
// to the caller's own session (the session the command was started in).
LogindCall logind_call(PowerAction action);

// Performs the action through systemd-logind; on failure the error's display
// text. Hibernate and sleep fail with their fixed messages followed by ": "
// and the bus error; the others with the bus error alone, and a bus that
// cannot be reached with the system's message and errno.
Status<std::string> execute_logind_power_action(LogindBus& bus, PowerAction action);

}  // namespace nocto
