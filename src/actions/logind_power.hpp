#pragma once

// The power actions on Linux, as requests to systemd-logind over the bus seam.

#include "actions/preflight.hpp"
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
// cannot be reached with the system's message and errno. When other programs
// hold a block inhibitor of the action's kind, the text names them and why.
Status<std::string> execute_logind_power_action(LogindBus& bus, PowerAction action);

// Asks logind whether the action can happen: the Can... question for the
// power actions ("yes" ready; "na", "no" and "challenge" cannot: Nocto never
// asks for a password), a login session for logoff and lock, and the other
// programs' block inhibitors of the action's kind, which root overrides and
// anyone else only with polkit's ignore-inhibit. root: whether the caller
// is.
Preflight check_logind_power_action(LogindBus& bus, const ActionPlan& plan, bool root);

}  // namespace nocto
