#pragma once

// PowerAction: the six actions, their keywords, texts and icons.

#include "base/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

// The six actions, with ordinals that the execution step dispatches on.
enum class PowerAction : std::uint8_t {
  hibernate = 0,
  sleep = 1,
  shutdown = 2,
  restart = 3,
  logoff = 4,
  lock = 5,
};

inline constexpr PowerAction kAllPowerActions[] = {
    PowerAction::hibernate, PowerAction::sleep,  PowerAction::shutdown,
    PowerAction::restart,   PowerAction::logoff, PowerAction::lock,
};

std::string_view keyword(PowerAction action);
std::string_view description(PowerAction action);
std::string_view emoji(PowerAction action);
// The bracketed upper-case keyword, with its leading space: " [LOCK]".
std::string_view ascii_label(PowerAction action);
// What the summary and the notices show for the action: the label in ASCII
// mode, the emoji otherwise.
std::string_view icon(PowerAction action, bool ascii);

// Accepts a keyword in any letter case (full Unicode lower-casing, so the
// Kelvin sign counts as "k"); otherwise the message shown to the user.
Result<PowerAction, std::string> parse_power_action(std::string_view text);

}  // namespace nocto
