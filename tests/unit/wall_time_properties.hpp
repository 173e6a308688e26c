#pragma once

// What any answer of next_wall_time must satisfy, checked against the wall
// clock itself rather than against a second copy of the search: shared by the
// property tests and the fuzz target.
//
// The check walks the seconds between now and the answer an hour at a time.
// Where the wall clock moved exactly as far as real time over the hour, its
// readings in that hour are one unbroken run; elsewhere the hour holds the one
// change that the rules allow in an hour, found by halving, and the two runs
// on either side of it are checked with the jump between them.

#include "os/time/wall_time.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace nocto::testing {

inline constexpr std::int64_t kWallDay = 86400;
// The search looks three days ahead.
inline constexpr std::int64_t kWallSearch = 3 * kWallDay;

inline std::int64_t wall_time_of_day(std::int64_t wall) {
  return ((wall % kWallDay) + kWallDay) % kWallDay;
}

// Whether a reading of the time of day lies in the wall clock's readings
// [first, last].
inline bool reads_within(std::int64_t first, std::int64_t last, std::int64_t time_of_day) {
  if (last < first) {
    return false;
  }
  const std::int64_t first_hit = first + wall_time_of_day(time_of_day - first);
  return first_hit <= last;
}

// Why the answer breaks an invariant, or nothing when it keeps them all. The
// wall clock must give a reading at every second from now to three days on.
inline std::optional<std::string> wall_time_violation(std::int64_t now, const WallTime& time,
                                                      const WallClockAt& wall_at,
                                                      const std::optional<std::int64_t>& answer) {
  const std::int64_t target = time.hour * 3600 + time.minute * 60 + time.second;
  std::ostringstream why;
  why << "now " << now << ", target " << target << "s of the day: ";
  const auto wall = [&wall_at, &why](std::int64_t t) -> std::optional<std::int64_t> {
    const std::optional<std::int64_t> w = wall_at(t);
    if (!w) {
      why << "no wall clock reading at " << t;
    }
    return w;
  };
  if (!answer) {
    why << "no answer";
    return why.str();
  }
  const std::int64_t at = *answer;
  why << "answer " << at << " (" << at - now << " s ahead): ";
  if (at <= now) {
    why << "not after now";
    return why.str();
  }
  if (at > now + kWallSearch) {
    why << "beyond the three days searched";
    return why.str();
  }
  const std::optional<std::int64_t> at_wall = wall(at);
  const std::optional<std::int64_t> before_wall = wall(at - 1);
  if (!at_wall || !before_wall) {
    return why.str();
  }
  // Reads the target, or the clock jumped forward over it into this second.
  const bool reads = wall_time_of_day(*at_wall) == target;
  const bool skipped_over = reads_within(*before_wall + 1, *at_wall - 1, target);
  if (!reads && !skipped_over) {
    why << "the wall clock reads " << wall_time_of_day(*at_wall) << " there, after "
        << wall_time_of_day(*before_wall);
    return why.str();
  }
  // Every second in (now, at) neither reads the target nor is reached by a
  // jump over it.
  std::optional<std::int64_t> previous = wall(now);
  if (!previous) {
    return why.str();
  }
  // Checks the run of seconds [first, last] over which the wall clock reads
  // first_wall.. without a jump, and the jump into first from the second
  // before it.
  const auto check_run = [&](std::int64_t first, std::int64_t last, std::int64_t first_wall,
                             std::int64_t previous_wall) -> bool {
    if (reads_within(previous_wall + 1, first_wall - 1, target)) {
      why << "the clock already jumped over the target into " << first;
      return false;
    }
    if (reads_within(first_wall, first_wall + (last - first), target)) {
      why << "the wall clock already reads the target between " << first << " and " << last;
      return false;
    }
    return true;
  };
  for (std::int64_t first = now + 1; first < at;) {
    const std::int64_t last = std::min(first + 3599, at - 1);
    const std::optional<std::int64_t> first_wall = wall(first);
    const std::optional<std::int64_t> last_wall = wall(last);
    if (!first_wall || !last_wall) {
      return why.str();
    }
    if (*last_wall - *first_wall == last - first) {
      if (!check_run(first, last, *first_wall, *previous)) {
        return why.str();
      }
    } else {
      // The change: the first second whose offset differs from first's.
      std::int64_t same = first;
      std::int64_t changed = last;
      while (changed - same > 1) {
        const std::int64_t middle = same + (changed - same) / 2;
        const std::optional<std::int64_t> middle_wall = wall(middle);
        if (!middle_wall) {
          return why.str();
        }
        if (*middle_wall - *first_wall == middle - first) {
          same = middle;
        } else {
          changed = middle;
        }
      }
      const std::optional<std::int64_t> changed_wall = wall(changed);
      if (!changed_wall) {
        return why.str();
      }
      if (*last_wall - *changed_wall != last - changed) {
        why << "two changes of the offset within an hour after " << first
            << ", which the rules must not give";
        return why.str();
      }
      if (!check_run(first, changed - 1, *first_wall, *previous) ||
          !check_run(changed, last, *changed_wall, *first_wall + (changed - 1 - first))) {
        return why.str();
      }
    }
    previous = last_wall;
    first = last + 1;
  }
  return std::nullopt;
}

inline WallTime wall_time_at(std::int64_t time_of_day) {
  return WallTime{static_cast<std::uint8_t>(time_of_day / 3600),
                  static_cast<std::uint8_t>(time_of_day / 60 % 60),
                  static_cast<std::uint8_t>(time_of_day % 60)};
}

// The search around one change of the offset at `change`: from an hour and a
// half before, a second before, at and a second after it, for every reading
// the clock shows or skips next to the change and for the reading now (a day
// away). The first case that breaks an invariant, or nothing.
inline std::optional<std::string> wall_time_violation_around(std::int64_t change,
                                                             const WallClockAt& wall_at) {
  const std::optional<std::int64_t> before = wall_at(change - 1);
  const std::optional<std::int64_t> after = wall_at(change);
  if (!before || !after) {
    return "no wall clock reading around " + std::to_string(change);
  }
  for (const std::int64_t now : {change - 5400, change - 1, change, change + 1}) {
    const std::optional<std::int64_t> wall_now = wall_at(now);
    if (!wall_now) {
      return "no wall clock reading at " + std::to_string(now);
    }
    for (const std::int64_t reading :
         {*before, *before + 1, *after - 1, *after, *after + 1, *wall_now}) {
      const WallTime target = wall_time_at(wall_time_of_day(reading));
      std::optional<std::string> broken =
          wall_time_violation(now, target, wall_at, next_wall_time(now, target, wall_at));
      if (broken) {
        return "change at " + std::to_string(change) + ", " + *broken;
      }
    }
  }
  return std::nullopt;
}

// The instants in [from, to) at which the wall clock's offset from real time
// changes, found by looking every step seconds and halving down to the
// second: a change undone within one step is not seen. Nothing when the
// clock gives no reading somewhere.
inline std::optional<std::vector<std::int64_t>> offset_changes(std::int64_t from, std::int64_t to,
                                                               std::int64_t step,
                                                               const WallClockAt& wall_at) {
  const auto offset = [&wall_at](std::int64_t t) -> std::optional<std::int64_t> {
    const std::optional<std::int64_t> w = wall_at(t);
    return w ? std::optional<std::int64_t>(*w - t) : std::nullopt;
  };
  std::vector<std::int64_t> changes;
  std::optional<std::int64_t> current = offset(from);
  if (!current) {
    return std::nullopt;
  }
  for (std::int64_t probe = from; probe < to; probe += step) {
    const std::int64_t next_probe = std::min(probe + step, to);
    const std::optional<std::int64_t> next = offset(next_probe);
    if (!next) {
      return std::nullopt;
    }
    if (*next == *current) {
      continue;
    }
    std::int64_t same = probe;
    std::int64_t changed = next_probe;
    while (changed - same > 1) {
      const std::int64_t middle = same + (changed - same) / 2;
      const std::optional<std::int64_t> at_middle = offset(middle);
      if (!at_middle) {
        return std::nullopt;
      }
      (*at_middle == *current ? same : changed) = middle;
    }
    changes.push_back(changed);
    current = next;
  }
  return changes;
}

// A wall clock given as a table: the offset from real time before the first
// change, then from each change on (instants in ascending order).
struct OffsetTable {
  std::int64_t start_offset = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> changes;  // instant, new offset

  std::optional<std::int64_t> wall(std::int64_t t) const {
    const auto after = std::upper_bound(
        changes.begin(), changes.end(), t,
        [](std::int64_t instant, const std::pair<std::int64_t, std::int64_t>& change) {
          return instant < change.first;
        });
    return t + (after == changes.begin() ? start_offset : std::prev(after)->second);
  }
  WallClockAt clock() const {
    return [this](std::int64_t t) { return wall(t); };
  }
};

}  // namespace nocto::testing
