#pragma once

// The lines of the trail: what happened to a plan, and who made it happen.
// The log itself (os/trail) only carries them.

#include "domain/power_action.hpp"
#include "domain/steerer.hpp"
#include "domain/time_spec.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

// "by Ctrl+C at the console", "from the desktop notice", "by process 4242
// of user alice".
std::string steerer_text(const Steerer& who);

// The plan as the lines name it: "shutdown at 14:30:00", "shutdown after 90
// minutes", "shutdown immediately", and ", postponed by 10 minutes" (or
// "by 90 seconds") once it has been.
std::string plan_text(PowerAction action, const Schedule& schedule,
                      std::chrono::seconds postponed = std::chrono::seconds(0));

// "Scheduled shutdown at 14:30:00", or, with processes to wait for (--after),
// "Scheduled shutdown after 5 minutes, waiting first for ffmpeg (4242)"
std::string scheduled_line(std::string_view plan, std::string_view awaited = {});
// "Done waiting for ffmpeg (4242), rsync (4301): shutdown after 5 minutes"
std::string waited_line(std::string_view plan, std::string_view awaited);
// "Postponed shutdown at 14:30:00 by 10 minutes, from the desktop notice"
std::string postponed_line(std::string_view plan, std::chrono::seconds by, const Steerer& who);
// "Refused to steer shutdown at 14:30:00, asked by process 4242 of user bob"
std::string refused_line(std::string_view plan, const Steerer& who);
// "Cancelled shutdown at 14:30:00, by Ctrl+C at the console"
std::string cancelled_line(std::string_view plan, const Steerer& who);
// "Missed shutdown at 14:30:00: the system was asleep at the set time"
std::string missed_line(std::string_view plan, std::string_view why);
// "Executed shutdown at 14:30:00"
std::string executed_line(std::string_view plan);
// "Failed shutdown at 14:30:00: " and the error's text
std::string failed_line(std::string_view plan, std::string_view error);

}  // namespace nocto
