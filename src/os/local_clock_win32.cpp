#include <windows.h>

#include "os/local_clock.hpp"
#include "os/windows_time_zone.hpp"

namespace nocto {

namespace {

WindowsSystemTime copy_date(const SYSTEMTIME& date) {
  WindowsSystemTime copy;
  copy.wYear = date.wYear;
  copy.wMonth = date.wMonth;
  copy.wDayOfWeek = date.wDayOfWeek;
  copy.wDay = date.wDay;
  copy.wHour = date.wHour;
  copy.wMinute = date.wMinute;
  copy.wSecond = date.wSecond;
  copy.wMilliseconds = date.wMilliseconds;
  return copy;
}

std::optional<WindowsTimeZoneRules> rules_for_year(std::uint16_t year) {
  TIME_ZONE_INFORMATION zone{};
  if (!GetTimeZoneInformationForYear(year, nullptr, &zone)) {
    return std::nullopt;
  }
  WindowsTimeZoneRules copy;
  copy.Bias = zone.Bias;
  copy.StandardDate = copy_date(zone.StandardDate);
  copy.StandardBias = zone.StandardBias;
  copy.DaylightDate = copy_date(zone.DaylightDate);
  copy.DaylightBias = zone.DaylightBias;
  return copy;
}

// The UTC clock, the time-zone rules of the local year and the switch for
// automatic daylight-saving adjustment, read from Windows; the arithmetic
// that makes a local time of day of them is portable.
class Win32LocalClock final : public LocalClock {
 public:
  Result<std::uint32_t, std::string> seconds_since_midnight() override {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t utc =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;

    // When the switch cannot be read, the year's rules apply as they are.
    DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
    const bool daylight_time_disabled =
        GetDynamicTimeZoneInformation(&dynamic) != TIME_ZONE_ID_INVALID &&
        dynamic.DynamicDaylightTimeDisabled != FALSE;
    return windows_local_seconds_since_midnight(utc, daylight_time_disabled, rules_for_year);
  }
};

}  // namespace

LocalClock& system_local_clock() {
  static Win32LocalClock clock;
  return clock;
}

}  // namespace nocto
