#pragma once

// The local wall clock from what Windows gives: the time-zone rules of a year
// as GetTimeZoneInformationForYear returns them, and whether automatic
// daylight-saving adjustment is off. Plain arithmetic, so it is built and
// tested on every platform; the Windows clock only copies the values in.

#include <cstdint>
#include <functional>
#include <optional>

namespace nocto {

// 100-nanosecond ticks from 1601-01-01 00:00:00 UTC to 1970-01-01 00:00:00 UTC.
inline constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// The fields of SYSTEMTIME, with the names Windows gives them so that the copy
// is plain to see.
struct WindowsSystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// The fields of TIME_ZONE_INFORMATION that the local time depends on. UTC =
// local time + bias, in minutes.
//
// DaylightDate.wMonth == 0: the zone has no daylight-saving time; the offset
// is Bias alone. Otherwise both dates are given: with wYear == 0 a date is the
// wDay-th (5 = last) wDayOfWeek (0 = Sunday) of wMonth, at wHour:wMinute:
// wSecond.wMilliseconds, in the year of the local time; with wYear != 0 it is
// that calendar date of that year. DaylightDate is when daylight-saving time
// starts, read as local standard time (offset Bias + StandardBias);
// StandardDate is when it ends, read as local daylight time (offset Bias +
// DaylightBias).
struct WindowsTimeZoneRules {
  std::int32_t Bias = 0;
  WindowsSystemTime StandardDate;
  std::int32_t StandardBias = 0;
  WindowsSystemTime DaylightDate;
  std::int32_t DaylightBias = 0;
};

// GetTimeZoneInformationForYear for the current zone: the rules of one year,
// or nothing when the call failed.
using WindowsRulesForYear = std::function<std::optional<WindowsTimeZoneRules>(std::uint16_t year)>;

// The local wall clock's reading at a UTC instant, both in seconds since
// 1970-01-01 00:00:00, as Windows itself shows the time:
// - The rules are those of the local year, which can differ from the UTC year
//   around New Year. The rules of the UTC year tell which local year it is;
//   when that is another year, its rules are asked for and used instead.
// - With dynamic_daylight_time_disabled (the DynamicDaylightTimeDisabled of
//   GetDynamicTimeZoneInformation, set when automatic adjustment for
//   daylight-saving time is turned off) the standard offset, Bias +
//   StandardBias, applies all year, whatever dates the rules give.
// Nothing when the rules are missing, malformed, or give an offset of a full
// day or more.
std::optional<std::int64_t> windows_wall_seconds(std::int64_t utc_seconds,
                                                 bool dynamic_daylight_time_disabled,
                                                 const WindowsRulesForYear& rules_for_year);

// GetTimeZoneInformationForYear (Windows build only): the rules of one year
// for this machine's zone or, given zone_key, for the zone of that name
// under the registry's Time Zones key ("W. Europe Standard Time"), named as
// in DYNAMIC_TIME_ZONE_INFORMATION. Nothing when the call fails.
std::optional<WindowsTimeZoneRules> system_time_zone_rules(std::uint16_t year,
                                                           const char16_t* zone_key = nullptr);

}  // namespace nocto
