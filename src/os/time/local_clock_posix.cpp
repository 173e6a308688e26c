/*
 * Reads the real-time clock and turns UTC seconds into local ones through the C library. Both
 * queries take one clock reading and share one converter, which yields nothing when a time cannot
 * be converted. The system calls come in as a parameter, and the local clock at the end binds the
 * real ones.
 */
#include "os/time/local_clock_posix.hpp"

#include "os/errors/errno_text.hpp"

#include <cerrno>
#include <chrono>
#include <time.h>

namespace nocto {

namespace {

class SystemPosixTimeCalls final : public PosixTimeCalls {
 public:
  int realtime(std::timespec* now) override {
    return ::clock_gettime(CLOCK_REALTIME, now) == 0 ? 0 : errno;
  }
  bool local_time(std::time_t seconds, std::tm* out) override {
    // localtime_r need not look at TZ by itself; tzset makes it.
    ::tzset();
    return ::localtime_r(&seconds, out) != nullptr;
  }
};

}  // namespace

PosixTimeCalls& system_posix_time_calls() {
  static SystemPosixTimeCalls calls;
  return calls;
}

namespace {

WallClockAt posix_wall_clock_at(PosixTimeCalls& calls) {
  // Captures calls by reference, so calls must outlive the returned function. For example, utc 0
  // in a zone one hour ahead reads 01:00 on 1 January 1970 and gives 3600.
  return [&calls](std::int64_t utc) -> std::optional<std::int64_t> {
    std::tm local{};
    if (!calls.local_time(static_cast<std::time_t>(utc), &local)) {
      return std::nullopt;
    }
    // tm counts years from 1900 and months from 0, whereas chrono months start at 1.
    const std::chrono::year_month_day date{
        std::chrono::year{local.tm_year + 1900},
        std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
        std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    if (!date.ok() || local.tm_hour < 0 || local.tm_hour > 23 || local.tm_min < 0 ||
        local.tm_min > 59 || local.tm_sec < 0 || local.tm_sec > 60) {
      return std::nullopt;
    }
    // The C library's broken-down time, counted as if it were UTC. An
    // inserted leap second reads as the next minute's first.
    return std::chrono::sys_days{date}.time_since_epoch().count() * std::int64_t{86400} +
           std::int64_t{local.tm_hour} * 3600 + std::int64_t{local.tm_min} * 60 + local.tm_sec;
  };
}

}  // namespace

Result<std::chrono::nanoseconds, std::string> posix_until_wall_time(PosixTimeCalls& calls,
                                                                    const WallTime& time) {
  std::timespec now{};
  if (const int error = calls.realtime(&now); error != 0) {
    return make_err("Could not read the system clock: " + errno_text(error));
  }
  return wait_until_wall_time(now.tv_sec, now.tv_nsec, time, posix_wall_clock_at(calls));
}

Result<WallStamp, std::string> posix_stamp_in(PosixTimeCalls& calls,
                                              std::chrono::nanoseconds from_now) {
  std::timespec now{};
  if (const int error = calls.realtime(&now); error != 0) {
    return make_err("Could not read the system clock: " + errno_text(error));
  }
  const std::chrono::nanoseconds at =
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + from_now;
  WallStamp stamp;
  // Rounds to the nearest second, a tie going to the even one: 10.5 s gives 10 and 11.5 s gives
  // 12.
  stamp.utc = std::chrono::round<std::chrono::seconds>(at).count();
  // Converting the rounded target, not the current time, applies the zone offset in force then,
  // even across a daylight-saving change.
  const std::optional<std::int64_t> local = posix_wall_clock_at(calls)(stamp.utc);
  if (!local) {
    return make_err(std::string("Could not convert the time to local time"));
  }
  stamp.local = *local;
  return stamp;
}

LocalClock& system_local_clock() {
  // The calls object is finished before the clock that refers to it, so it is also destroyed after
  // it.
  static PosixLocalClock clock(system_posix_time_calls());
  return clock;
}

}  // namespace nocto
