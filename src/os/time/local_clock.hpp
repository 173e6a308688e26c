#pragma once

// The local wall clock.

#include "base/result.hpp"
#include "os/time/wall_time.hpp"

#include <chrono>
#include <string>

namespace nocto {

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
};

// The local clock of this machine.
LocalClock& system_local_clock();

}  // namespace nocto
