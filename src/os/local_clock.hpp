#pragma once

// The local wall-clock time of day.

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace nocto {

// The local wall-clock time of day, read from the operating system.
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  // Seconds since local midnight (0-86399), any fraction dropped; or the
  // message of a fatal error when the system's clock or time-zone rules
  // cannot be used.
  virtual Result<std::uint32_t, std::string> seconds_since_midnight() = 0;
};

// The local clock of this machine.
LocalClock& system_local_clock();

}  // namespace nocto
