#pragma once

// The local time of day on a POSIX system: the system's UTC clock, turned
// into local time by the C library's time-zone rules.

#include "base/result.hpp"
#include "os/time/local_clock.hpp"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace nocto {

// The two operating-system calls, so that the arithmetic around them can be
// tested with any clock reading and any time zone.
class PosixTimeCalls {
 public:
  virtual ~PosixTimeCalls() = default;
  // clock_gettime(CLOCK_REALTIME): 0, or the errno of the failure.
  virtual int realtime(std::timespec* now) = 0;
  // localtime_r after tzset: false when the C library cannot convert.
  virtual bool local_time(std::time_t seconds, std::tm* out) = 0;
};

PosixTimeCalls& system_posix_time_calls();

// How long until the wall clock next reads time, by the C library's rules.
Result<std::chrono::nanoseconds, std::string> posix_until_wall_time(PosixTimeCalls& calls,
                                                                    const WallTime& time);

// The wall clock's instant from_now after now, by the C library's rules.
Result<WallStamp, std::string> posix_stamp_in(PosixTimeCalls& calls,
                                              std::chrono::nanoseconds from_now);

class PosixLocalClock final : public LocalClock {
 public:
  explicit PosixLocalClock(PosixTimeCalls& calls) : calls_(calls) {}
  Result<std::chrono::nanoseconds, std::string> until(const WallTime& time) override {
    return posix_until_wall_time(calls_, time);
  }
  Result<WallStamp, std::string> stamp_in(std::chrono::nanoseconds from_now) override {
    return posix_stamp_in(calls_, from_now);
  }

 private:
  PosixTimeCalls& calls_;
};

}  // namespace nocto
