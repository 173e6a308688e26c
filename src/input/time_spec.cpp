/*
 * Writes a clock time as 24-hour text; the parser and the schedule maker answer with an error.
 */
#include "input/time_spec.hpp"

namespace nocto {

std::string format_clock_time(const ClockTime& time) {
  const auto two_digits = [](unsigned value) {
    // Tens, then units, so 7 becomes "07".
    return std::string{static_cast<char>('0' + value / 10 % 10),
                       static_cast<char>('0' + value % 10)};
  };
  // A leap second is stored as second 59 with a flag, so the flag decides whether 60 is shown.
  return two_digits(time.hour) + ":" + two_digits(time.minute) + ":" +
         two_digits(time.leap_second ? 60u : time.second);
}

// Interim: the parser and the schedule are not written yet.

Result<TimeSpec, std::string> parse_time_spec(std::string_view) {
  return make_err(std::string("not implemented"));
}

Result<Schedule, std::string> make_schedule(const TimeSpec&, LocalClock&) {
  return make_err(std::string("not implemented"));
}

}  // namespace nocto
