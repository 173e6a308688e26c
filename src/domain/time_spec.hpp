#pragma once

// TimeSpec and Schedule: the time argument (minutes or a clock time) and the
// wait it makes.

#include "base/result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nocto {

struct Minutes {
  std::uint64_t count = 0;
  friend bool operator==(const Minutes&, const Minutes&) = default;
};

// A time of day, whole seconds. A leap second typed as second 60 is kept as
// second 59 with leap_second set, so that it can be shown as typed.
struct ClockTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  bool leap_second = false;

  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

using TimeSpec = std::variant<Minutes, ClockTime>;

// "HH:MM:SS", 24-hour; a leap second shows as second 60.
std::string format_clock_time(const ClockTime& time);
// The same appended to out.
void append_clock_time(std::string& out, const ClockTime& time);

// "1 minute", or the count and " minutes" for any other count.
std::string minutes_text(std::uint64_t count);

// A minute count or one of the clock-time patterns; otherwise the message
// shown to the user.
Result<TimeSpec, std::string> parse_time_spec(std::string_view text);

// The longest wait a run will count down. The countdown adds the wait to a
// reading of the monotonic clock in signed 64-bit nanoseconds; half of that
// range leaves the other half for the clock reading itself (146 years of
// uptime). Longer minute counts are accepted and wait this long.
inline constexpr std::uint64_t kMaxDurationSeconds =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2 / 1'000'000'000);

// The wait until the wall clock next reads a clock time, as the local clock
// answers it: its length to the nanosecond, and the reading of the monotonic
// clock that it counts from.
struct WallClockWait {
  std::chrono::nanoseconds length{0};
  std::chrono::nanoseconds from{0};
};

struct Schedule {
  // Whole seconds to wait, any fraction counted as a whole one; 0 means at
  // once. This is what is shown.
  std::uint64_t duration_seconds = 0;
  // Present only for a clock time; shown, never recomputed.
  std::optional<ClockTime> target_time;
  // For a clock time, the exact wait. The minute form counts its whole
  // seconds from the start of the countdown.
  std::optional<WallClockWait> wall_clock_wait = std::nullopt;

  std::uint64_t duration_minutes() const { return duration_seconds / 60; }
};

// Asks the local clock how long until the wall clock next reads a clock time;
// on failure the message of a fatal error.
using AskWallClock = std::function<Result<WallClockWait, std::string>(const ClockTime& time)>;

// Asks the wall clock once, and only for a clock time. 23:59:60 is asked for
// as 23:59:59.
Result<Schedule, std::string> make_schedule(const TimeSpec& time, const AskWallClock& ask);

}  // namespace nocto
