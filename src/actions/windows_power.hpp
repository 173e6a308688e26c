#pragma once

// The power actions on Windows, over the Win32 power seam (portable logic,
// tested on every platform).

#include "actions/preflight.hpp"
#include "base/result.hpp"
#include "domain/power_action.hpp"
#include "os/session/windows_power_api.hpp"

#include <string>
#include <string_view>

namespace nocto {

// Why sleep is refused on a machine whose only sleep state is Modern Standby.
inline constexpr std::string_view kNoSleepStateText =
    "This machine has no sleep state that Nocto can enter (Modern Standby only)";

// Performs the action through the Windows power, logoff and lock services,
// enabling the shutdown privilege first where Windows asks for it; on failure
// the error's display text. With force, applications (and, for shutdown and
// restart, other users' sessions) are closed without asking. A shutdown or
// restart passes reason as its message, which Windows keeps in event 1074 of
// the System log.
Status<std::string> execute_windows_power_action(win32::PowerApi& api, PowerAction action,
                                                 bool force, std::string_view reason = {});

// Whether Windows will let the action happen: the sleep states it needs, the
// shutdown right in the token, a user's desktop for lock and logoff, no
// other user signed in for shutdown and restart (unless forced), and a
// Modern Standby machine kept on mains power while it waits.
Preflight check_windows_power_action(win32::PowerApi& api, const ActionPlan& plan);

}  // namespace nocto
