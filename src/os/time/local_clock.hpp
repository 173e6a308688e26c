#pragma once

// The local wall clock.

#include "base/result.hpp"
#include "os/time/wall_time.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace nocto {

// An instant of the wall clock in whole seconds since the Unix epoch: as UTC,
// and as the local clock reads it (counted as if that reading were UTC, so
// that local - utc is the zone's offset then).
struct WallStamp {
  std::int64_t utc = 0;
  std::int64_t local = 0;
};

// The local wall clock, read from the operating system with its time-zone
// rules.
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  // How long from now until the wall clock next reads time (see
  // next_wall_time), to the nanosecond: the fraction of the current second
  // counts. On failure the message of a fatal error: the system's clock or
  // time-zone rules cannot be used.
  virtual Result<std::chrono::nanoseconds, std::string> until(const WallTime& time) = 0;
  // The wall clock's instant from_now after now, to the nearest second.
  virtual Result<WallStamp, std::string> stamp_in(std::chrono::nanoseconds from_now) {
    (void)from_now;
    return make_err(std::string("The wall clock cannot be read here"));
  }
};

// The local clock of this machine.
LocalClock& system_local_clock();

}  // namespace nocto
