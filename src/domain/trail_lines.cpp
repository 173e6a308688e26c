/*
 * Builds the sentences of the trail from a plan, a steerer and a few lengths of time, purely as
 * strings. plan_text words the plan once, and the line functions take that text as given and put a
 * verb before it and the details after it. Where someone stepped in, steerer_text supplies the
 * closing words.
 */
#include "domain/trail_lines.hpp"

#include "base/text.hpp"

namespace nocto {

namespace {

// "10 minutes" for whole minutes, "90 seconds" otherwise.
std::string length_text(std::chrono::seconds length) {
  const auto seconds = static_cast<std::uint64_t>(length.count());
  // Zero also lands here and reads "0 minutes"; 120 gives "2 minutes", while 90 leaves a remainder
  // and stays "90 seconds".
  if (seconds % 60 == 0) {
    return minutes_text(seconds / 60);
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

std::string steerer_text(const Steerer& who) {
  switch (who.via) {
    case Steerer::Via::notice:
      return "from the desktop notice";
    case Steerer::Via::endpoint: {
      std::string text = "by process ";
      append_decimal(text, who.pid);
      if (!who.user.empty()) {
        text += " of user ";
        text += who.user;
      }
      return text;
    }
    case Steerer::Via::console:
      // Leaves the switch so that the return below serves the console and also ends the function
      // on every path.
      break;
  }
  return "by Ctrl+C at the console";
}

std::string plan_text(PowerAction action, const Schedule& schedule,
                      std::chrono::seconds postponed) {
  std::string text(keyword(action));
  // Tested before the duration, because a schedule for a clock time may carry a duration too and
  // must still be named by its time of day.
  if (schedule.target_time) {
    text += " at " + format_clock_time(*schedule.target_time);
  } else if (schedule.duration_seconds == 0) {
    text += " immediately";
  } else {
    text += " after " + minutes_text(schedule.duration_minutes());
  }
  // The default of zero adds nothing, and the test keeps a negative length away from the unsigned
  // cast in length_text.
  if (postponed.count() > 0) {
    text += ", postponed by " + length_text(postponed);
  }
  return text;
}

std::string scheduled_line(std::string_view plan, std::string_view awaited) {
  std::string line = "Scheduled " + std::string(plan);
  if (!awaited.empty()) {
    line += ", waiting first for " + std::string(awaited);
  }
  return line;
}

std::string waited_line(std::string_view plan, std::string_view awaited) {
  return "Done waiting for " + std::string(awaited) + ": " + std::string(plan);
}

std::string postponed_line(std::string_view plan, std::chrono::seconds by, const Steerer& who) {
  return "Postponed " + std::string(plan) + " by " + length_text(by) + ", " + steerer_text(who);
}

std::string refused_line(std::string_view plan, const Steerer& who) {
  return "Refused to steer " + std::string(plan) + ", asked " + steerer_text(who);
}

std::string cancelled_line(std::string_view plan, const Steerer& who) {
  return "Cancelled " + std::string(plan) + ", " + steerer_text(who);
}

std::string missed_line(std::string_view plan, std::string_view why) {
  return "Missed " + std::string(plan) + ": " + std::string(why);
}

std::string executed_line(std::string_view plan) {
  return "Executed " + std::string(plan);
}

std::string failed_line(std::string_view plan, std::string_view error) {
  return "Failed " + std::string(plan) + ": " + std::string(error);
}

}  // namespace nocto
