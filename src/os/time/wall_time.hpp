#pragma once

// When the local wall clock next reads a given time of day, by the time-zone
// rules (portable logic: each platform hands in its own rules).

#include "base/result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nocto {

// A time of day on the wall clock, whole seconds.
struct WallTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};

// The wall clock's reading at a UTC instant, both counted in seconds since
// 1970-01-01 00:00:00 (the wall clock's count runs as if the local time were
// UTC); nothing when the rules cannot tell.
using WallClockAt = std::function<std::optional<std::int64_t>(std::int64_t utc_seconds)>;

// The first whole UTC second after now at which the wall clock reads time:
// - A time that the clocks skip that day (going forward) gives the first
//   instant after the skip.
// - A time that the clocks show twice (going back) gives the first of the
//   two that is still ahead.
// - A time that equals the reading now is the next one, usually a day later.
// Nothing when the rules fail somewhere in the next three days.
std::optional<std::int64_t> next_wall_time(std::int64_t now_utc_seconds, const WallTime& time,
                                           const WallClockAt& wall_at);

// How long from now (seconds since 1970 UTC and the nanoseconds of the
// current second) until that instant. Errors: "system time before Unix
// epoch" for a clock before 1970, "No such local time" when the rules fail.
Result<std::chrono::nanoseconds, std::string> wait_until_wall_time(std::int64_t now_utc_seconds,
                                                                   std::int64_t now_nanoseconds,
                                                                   const WallTime& time,
                                                                   const WallClockAt& wall_at);

}  // namespace nocto
