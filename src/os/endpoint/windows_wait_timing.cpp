/*
 * Converts time left into the due times and timeouts of a wait, rounding up so that no rounding
 * ends it early.
 */
#include "os/endpoint/windows_wait_timing.hpp"

#include <algorithm>
#include <limits>

namespace nocto {

namespace {

// Units of 100 ns, rounded up; none for a time that is not positive.
std::int64_t units_up(std::chrono::nanoseconds time) {
  if (time <= std::chrono::nanoseconds::zero()) {
    return 0;
  }
  // Rounds up without adding to the count first, which could overflow: 101 ns gives 2 units.
  return time.count() / 100 + (time.count() % 100 != 0 ? 1 : 0);
}

}  // namespace

std::int64_t relative_due_time(std::chrono::nanoseconds left) {
  return -std::max<std::int64_t>(units_up(left), 1);
}

std::int64_t absolute_due_time(std::int64_t now_utc, std::chrono::nanoseconds left) {
  const std::int64_t units = units_up(left);
  // Units are never negative, so this subtraction cannot overflow, as testing the sum itself
  // could.
  if (now_utc > std::numeric_limits<std::int64_t>::max() - units) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return now_utc + units;
}

std::uint32_t client_wait_milliseconds(std::optional<std::chrono::nanoseconds> earliest,
                                       std::chrono::nanoseconds now) {
  if (!earliest) {
    return kWaitForever;
  }
  if (*earliest <= now) {
    return 0;
  }
  // Rounded down, 1 ns left would become a timeout of 0.
  const std::chrono::milliseconds left =
      std::chrono::ceil<std::chrono::milliseconds>(*earliest - now);
  return static_cast<std::uint32_t>(std::min(left, kLongestClientWait).count());
}

}  // namespace nocto
