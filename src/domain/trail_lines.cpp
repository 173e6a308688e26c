#include "domain/trail_lines.hpp"

#include "base/text.hpp"

namespace nocto {

std::string requester_text(const Requester& who) {
  switch (who.kind) {
    case Requester::Kind::desktop_notice:
      return "from the desktop notice";
    case Requester::Kind::process: {
      std::string text = "by process ";
      append_decimal(text, who.pid);
      if (!who.user.empty()) {
        text += " of user ";
        text += who.user;
      }
      return text;
    }
    case Requester::Kind::console:
      break;
  }
  return "by Ctrl+C at the console";
}

std::string plan_text(PowerAction action, const Schedule& schedule,
                      std::chrono::minutes postponed) {
  std::string text(keyword(action));
  if (schedule.target_time) {
    text += " at " + format_clock_time(*schedule.target_time);
  } else if (schedule.duration_seconds == 0) {
    text += " immediately";
  } else {
    text += " after " + minutes_text(schedule.duration_minutes());
  }
  if (postponed.count() > 0) {
    text += ", postponed by " + minutes_text(static_cast<std::uint64_t>(postponed.count()));
  }
  return text;
}

std::string scheduled_line(std::string_view plan) {
  return "Scheduled " + std::string(plan);
}

std::string postponed_line(std::string_view plan, std::chrono::minutes by, const Requester& who) {
  return "Postponed " + std::string(plan) + " by " +
         minutes_text(static_cast<std::uint64_t>(by.count())) + ", " + requester_text(who);
}

std::string cancelled_line(std::string_view plan, const Requester& who) {
  return "Cancelled " + std::string(plan) + ", " + requester_text(who);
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
