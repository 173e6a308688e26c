/*
 * Asks Windows for one year's time-zone rules and copies them into the portable structs, so that
 * the offset arithmetic needs no Windows headers. A failed call or an overlong key name gives
 * nothing.
 */
#include "os/time/windows_time_zone.hpp"

#include <windows.h>

#include <cstddef>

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

}  // namespace

std::optional<WindowsTimeZoneRules> system_time_zone_rules(std::uint16_t year,
                                                           const char16_t* zone_key) {
  DYNAMIC_TIME_ZONE_INFORMATION named{};
  if (zone_key != nullptr) {
    constexpr std::size_t kRoom = sizeof named.TimeZoneKeyName / sizeof named.TimeZoneKeyName[0];
    for (std::size_t i = 0; zone_key[i] != 0; ++i) {
      // The last element stays zero as the terminator, which the zero-initialised struct supplies.
      // With 128 elements a name of 127 units fits; a 128th unit, met at i = 127, is refused
      // rather than cut off.
      if (i + 1 == kRoom) {
        return std::nullopt;
      }
      named.TimeZoneKeyName[i] = static_cast<WCHAR>(zone_key[i]);
    }
  }
  TIME_ZONE_INFORMATION zone{};
  if (!GetTimeZoneInformationForYear(year, zone_key != nullptr ? &named : nullptr, &zone)) {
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

}  // namespace nocto
