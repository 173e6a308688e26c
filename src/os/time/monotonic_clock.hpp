#pragma once

// The monotonic clock that paces a run.

#include "base/result.hpp"

#include <chrono>
#include <string>

namespace nocto {

// The monotonic clock that paces a run: the countdown and the pause before an
// action. It keeps counting while the machine is suspended and is not moved
// by changes of the wall clock.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  // Time since an arbitrary fixed point; where the clock cannot be read, the
  // last reading that could (for what only paces redraws).
  virtual std::chrono::nanoseconds now() = 0;
  // Blocks the calling thread for the given time.
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;

  // The same reading, checked: what a deadline is measured with must never
  // be a stale or made-up value.
  virtual Result<std::chrono::nanoseconds, std::string> read() { return now(); }
  // Time since an arbitrary fixed point, counting only the time the machine
  // was awake, checked: how much further read() moved between two readings
  // than this did is how long the machine was asleep in between. A clock
  // that cannot tell reports none.
  virtual Result<std::chrono::nanoseconds, std::string> read_awake() { return read(); }
  // Blocks the calling thread until the clock reads deadline or later, as
  // closely after it as the system allows; returns at once when it already
  // does. On failure the reason, and nothing was waited for.
  virtual Status<std::string> sleep_until(std::chrono::nanoseconds deadline) {
    Result<std::chrono::nanoseconds, std::string> reading = read();
    if (!reading) {
      return make_err(std::move(reading).error());
    }
    if (deadline > reading.value()) {
      sleep_for(deadline - reading.value());
    }
    return Ok{};
  }
};

// This machine's monotonic clock.
MonotonicClock& system_monotonic_clock();

}  // namespace nocto
