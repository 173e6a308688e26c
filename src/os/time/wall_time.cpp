#include "os/time/wall_time.hpp"

#include <vector>

namespace nocto {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// How far ahead transitions are looked for: a whole day, plus an hour moved,
// plus a day skipped as some zones have done when they moved across the date
// line.
constexpr std::int64_t kSearchSeconds = 3 * kSecondsPerDay;
// No zone changes its offset twice within an hour.
constexpr std::int64_t kProbeSeconds = 3600;

// A stretch of time with one offset from UTC: wall = utc + offset.
struct Stretch {
  std::int64_t start = 0;
  std::int64_t offset = 0;
};

// The stretches from `from` for kSearchSeconds, each found to the second.
std::optional<std::vector<Stretch>> stretches_from(std::int64_t from, const WallClockAt& wall_at) {
  const auto offset_at = [&wall_at](std::int64_t t) -> std::optional<std::int64_t> {
    const std::optional<std::int64_t> wall = wall_at(t);
    if (!wall) {
      return std::nullopt;
    }
    return *wall - t;
  };
  std::optional<std::int64_t> offset = offset_at(from);
  if (!offset) {
    return std::nullopt;
  }
  std::vector<Stretch> stretches{{from, *offset}};
  for (std::int64_t probe = from; probe < from + kSearchSeconds; probe += kProbeSeconds) {
    const std::optional<std::int64_t> next = offset_at(probe + kProbeSeconds);
    if (!next) {
      return std::nullopt;
    }
    if (*next == stretches.back().offset) {
      continue;
    }
    // The change lies in (probe, probe + kProbeSeconds]: find its first
    // second.
    std::int64_t before = probe;
    std::int64_t after = probe + kProbeSeconds;
    while (after - before > 1) {
      const std::int64_t middle = before + (after - before) / 2;
      const std::optional<std::int64_t> at_middle = offset_at(middle);
      if (!at_middle) {
        return std::nullopt;
      }
      if (*at_middle == stretches.back().offset) {
        before = middle;
      } else {
        after = middle;
      }
    }
    const std::optional<std::int64_t> at_change = offset_at(after);
    if (!at_change) {
      return std::nullopt;
    }
    stretches.push_back({after, *at_change});
    if (*at_change != *next) {
      stretches.push_back({probe + kProbeSeconds, *next});
    }
  }
  return stretches;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::optional<std::int64_t> next_wall_time(std::int64_t now_utc_seconds, const WallTime& time,
                                           const WallClockAt& wall_at) {
  const std::optional<std::vector<Stretch>> stretches = stretches_from(now_utc_seconds, wall_at);
  if (!stretches) {
    return std::nullopt;
  }
  const std::int64_t end = now_utc_seconds + kSearchSeconds;
  const std::int64_t today = floor_div(now_utc_seconds + stretches->front().offset, kSecondsPerDay);
  const std::int64_t time_of_day = time.hour * 3600 + time.minute * 60 + time.second;
  std::optional<std::int64_t> best;
  const auto consider = [&best, now_utc_seconds](std::int64_t t) {
    if (t > now_utc_seconds && (!best || t < *best)) {
      best = t;
    }
  };
  // The wall clock passes the reading wanted at t when it read less a second
  // before and at least that much at t: inside a stretch, its first second
  // included, that is exactly once; where the clocks go forward over it, at
  // the first second after the skip. Where they go back, the first second of
  // the later stretch reads the first of the repeated times.
  //
  // Two days back from today: each offset is under a day, so a clock set back
  // can read a date up to two days before today's.
  for (std::int64_t day = today - 2; day <= today + 4; ++day) {
    const std::int64_t wanted = day * kSecondsPerDay + time_of_day;
    for (std::size_t i = 0; i < stretches->size(); ++i) {
      const Stretch& s = (*stretches)[i];
      const std::int64_t stretch_end = i + 1 < stretches->size() ? (*stretches)[i + 1].start : end;
      const std::int64_t inside = wanted - s.offset;
      if (inside >= s.start && inside < stretch_end) {
        consider(inside);
      }
      if (i > 0) {
        const Stretch& previous = (*stretches)[i - 1];
        if (s.start - 1 + previous.offset < wanted && wanted <= s.start + s.offset) {
          consider(s.start);
        }
      }
    }
  }
  return best;
}

Result<std::chrono::nanoseconds, std::string> wait_until_wall_time(std::int64_t now_utc_seconds,
                                                                   std::int64_t now_nanoseconds,
                                                                   const WallTime& time,
                                                                   const WallClockAt& wall_at) {
  if (now_utc_seconds < 0) {
    return make_err(std::string("system time before Unix epoch"));
  }
  const std::optional<std::int64_t> at = next_wall_time(now_utc_seconds, time, wall_at);
  if (!at) {
    return make_err(std::string("No such local time"));
  }
  return std::chrono::seconds(*at - now_utc_seconds) - std::chrono::nanoseconds(now_nanoseconds);
}

}  // namespace nocto
