#include "os/time/local_clock.hpp"

#include "os/time/windows_time_zone.hpp"

#include <windows.h>

#include <map>

namespace nocto {

namespace {

// This machine's zone.
std::optional<WindowsTimeZoneRules> rules_for_year(std::uint16_t year) {
  return system_time_zone_rules(year);
}

// The system clock in 100 ns units since the Unix epoch; nothing before it.
std::optional<std::uint64_t> since_unix_epoch() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t utc =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  if (utc < kFileTimeUnixEpoch) {
    return std::nullopt;
  }
  return utc - kFileTimeUnixEpoch;
}

// The switch for automatic daylight-saving adjustment; when it cannot be
// read, the year's rules apply as they are.
bool daylight_time_disabled() {
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  return GetDynamicTimeZoneInformation(&dynamic) != TIME_ZONE_ID_INVALID &&
         dynamic.DynamicDaylightTimeDisabled != FALSE;
}

// The UTC clock, the time-zone rules of the local year and the switch for
// automatic daylight-saving adjustment, read from Windows; the arithmetic
// that makes a local time of day of them is portable.
class Win32LocalClock final : public LocalClock {
 public:
  Result<std::chrono::nanoseconds, std::string> until(const WallTime& time) override {
    const std::optional<std::uint64_t> since_epoch = since_unix_epoch();
    if (!since_epoch) {
      return make_err(std::string("system time before Unix epoch"));
    }
    const bool disabled = daylight_time_disabled();
    // The search asks for the same one or two years many times.
    std::map<std::uint16_t, std::optional<WindowsTimeZoneRules>> years;
    const WindowsRulesForYear cached = [&years](std::uint16_t year) {
      const auto found = years.find(year);
      if (found != years.end()) {
        return found->second;
      }
      return years.emplace(year, rules_for_year(year)).first->second;
    };
    return wait_until_wall_time(
        static_cast<std::int64_t>(*since_epoch / 10'000'000),
        static_cast<std::int64_t>(*since_epoch % 10'000'000) * 100, time,
        [&](std::int64_t t) { return windows_wall_seconds(t, disabled, cached); });
  }

  Result<WallStamp, std::string> stamp_in(std::chrono::nanoseconds from_now) override {
    const std::optional<std::uint64_t> since_epoch = since_unix_epoch();
    if (!since_epoch) {
      return make_err(std::string("system time before Unix epoch"));
    }
    const std::chrono::nanoseconds at =
        std::chrono::nanoseconds(static_cast<std::int64_t>(*since_epoch) * 100) + from_now;
    WallStamp stamp;
    stamp.utc = std::chrono::round<std::chrono::seconds>(at).count();
    const std::optional<std::int64_t> local =
        windows_wall_seconds(stamp.utc, daylight_time_disabled(), &rules_for_year);
    if (!local) {
      return make_err(std::string("Could not convert the time to local time"));
    }
    stamp.local = *local;
    return stamp;
  }
};

}  // namespace

LocalClock& system_local_clock() {
  static Win32LocalClock clock;
  return clock;
}

}  // namespace nocto
