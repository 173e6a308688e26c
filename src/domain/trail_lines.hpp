#pragma once

// The lines of the trail: what happened to a plan, and who made it happen.
// The log itself (os/trail) only carries them.

#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

// Who stepped into a countdown.
struct Requester {
  enum class Kind : std::uint8_t {
    // Ctrl+C (or SIGINT, SIGTERM) at the countdown's own console.
    console,
    // A button of the last-minute notice.
    desktop_notice,
    // Another process: its id and its user's name (or number).
    process,
  };
  Kind kind = Kind::console;
  std::uint32_t pid = 0;
  std::string user;

  friend bool operator==(const Requester&, const Requester&) = default;
};

// "by Ctrl+C at the console", "from the desktop notice", "by process 4242
// of user alice".
std::string requester_text(const Requester& who);

// The plan as the lines name it: "shutdown at 14:30:00", "shutdown after 90
// minutes", "shutdown immediately", and ", postponed by 10 minutes" once it
// has been.
std::string plan_text(PowerAction action, const Schedule& schedule,
                      std::chrono::minutes postponed = std::chrono::minutes(0));

// "Scheduled shutdown at 14:30:00"
std::string scheduled_line(std::string_view plan);
// "Postponed shutdown at 14:30:00 by 10 minutes, from the desktop notice"
std::string postponed_line(std::string_view plan, std::chrono::minutes by, const Requester& who);
// "Cancelled shutdown at 14:30:00, by Ctrl+C at the console"
std::string cancelled_line(std::string_view plan, const Requester& who);
// "Missed shutdown at 14:30:00: the system was asleep at the set time"
std::string missed_line(std::string_view plan, std::string_view why);
// "Executed shutdown at 14:30:00"
std::string executed_line(std::string_view plan);
// "Failed shutdown at 14:30:00: " and the error's text
std::string failed_line(std::string_view plan, std::string_view error);

}  // namespace nocto
