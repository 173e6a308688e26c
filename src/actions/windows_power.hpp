#pragma once

// The power actions on Windows, over the Win32 power seam (portable logic,
// tested on every platform).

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
// the error's display text. A shutdown or restart passes reason as its
// message, which Windows keeps in event 1074 of the System log.
Status<std::string> execute_windows_power_action(win32::PowerApi& api, PowerAction action,
                                                 std::string_view reason = {});

}  // namespace nocto
