#pragma once

// The monotonic clock that paces a run.

#include <chrono>

namespace nocto {

// The monotonic clock that paces a run: the countdown and the pause before an
// action. It keeps counting while the machine is suspended and is not moved
// by changes of the wall clock.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  // Time since an arbitrary fixed point.
  virtual std::chrono::nanoseconds now() = 0;
  // Blocks the calling thread for the given time.
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
  // Time since an arbitrary fixed point, counting only the time the machine
  // was awake: how much further now() moved between two readings is how long
  // the machine was asleep in between. A clock that cannot tell reports none.
  virtual std::chrono::nanoseconds awake_now() { return now(); }
};

// This machine's monotonic clock.
MonotonicClock& system_monotonic_clock();

}  // namespace nocto
