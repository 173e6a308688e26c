#include "os/time/windows_time_zone.hpp"

#include <chrono>
#include <cstdlib>

namespace nocto {

namespace {

namespace chrono = std::chrono;

constexpr std::int64_t kMillisecondsPerMinute = 60'000;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
constexpr std::int64_t kMinutesPerDay = 1440;

// Milliseconds since 1970-01-01 00:00:00 of some clock (UTC or local).
using Milliseconds = std::int64_t;

chrono::year_month_day calendar_date(Milliseconds time) {
  return chrono::year_month_day{chrono::floor<chrono::days>(
      chrono::sys_time<chrono::milliseconds>{chrono::milliseconds{time}})};
}

bool valid_time_of_day(const WindowsSystemTime& date) {
  return date.wHour <= 23 && date.wMinute <= 59 && date.wSecond <= 59 && date.wMilliseconds <= 999;
}

// The instant of a transition in the year given (for a recurring rule), on
// the clock that the rule is read in; nothing when the date is malformed.
std::optional<Milliseconds> transition(const WindowsSystemTime& date, chrono::year year) {
  if (!valid_time_of_day(date) || date.wMonth < 1 || date.wMonth > 12) {
    return std::nullopt;
  }
  const chrono::month month{date.wMonth};
  chrono::sys_days day;
  if (date.wYear != 0) {
    const chrono::year_month_day absolute{chrono::year{date.wYear}, month, chrono::day{date.wDay}};
    if (!absolute.ok()) {
      return std::nullopt;
    }
    day = absolute;
  } else {
    if (date.wDay < 1 || date.wDay > 5 || date.wDayOfWeek > 6) {
      return std::nullopt;
    }
    const chrono::weekday weekday{date.wDayOfWeek};
    // 5 means the last one of the month, which may be the fourth.
    day = date.wDay == 5 ? chrono::sys_days{year / month / weekday[chrono::last]}
                         : chrono::sys_days{year / month / weekday[date.wDay]};
  }
  return day.time_since_epoch().count() * kMillisecondsPerDay +
         ((std::int64_t{date.wHour} * 60 + date.wMinute) * 60 + date.wSecond) * 1000 +
         date.wMilliseconds;
}

bool less_than_a_day(std::int64_t offset_minutes) {
  return std::llabs(offset_minutes) < kMinutesPerDay;
}

// The offset from UTC in minutes (UTC = local + offset) in effect at the
// instant, or nothing when the rules cannot be used.
std::optional<std::int64_t> offset_at(Milliseconds utc, const WindowsTimeZoneRules& rules) {
  if (rules.DaylightDate.wMonth == 0) {
    if (!less_than_a_day(rules.Bias)) {
      return std::nullopt;
    }
    return rules.Bias;
  }
  const std::int64_t standard = std::int64_t{rules.Bias} + rules.StandardBias;
  const std::int64_t daylight = std::int64_t{rules.Bias} + rules.DaylightBias;
  if (rules.StandardDate.wMonth == 0 || !less_than_a_day(standard) || !less_than_a_day(daylight)) {
    return std::nullopt;
  }
  // A recurring rule applies to the local year; near the turn of the year
  // standard time tells which one that is without knowing the answer yet.
  const chrono::year year = calendar_date(utc - standard * kMillisecondsPerMinute).year();
  const std::optional<Milliseconds> daylight_start = transition(rules.DaylightDate, year);
  const std::optional<Milliseconds> standard_start = transition(rules.StandardDate, year);
  if (!daylight_start || !standard_start) {
    return std::nullopt;
  }
  const Milliseconds daylight_start_utc = *daylight_start + standard * kMillisecondsPerMinute;
  const Milliseconds standard_start_utc = *standard_start + daylight * kMillisecondsPerMinute;
  // In the southern hemisphere daylight-saving time spans the turn of the
  // year: it starts late in the year and ends early in it.
  const bool in_daylight_time = daylight_start_utc < standard_start_utc
                                    ? utc >= daylight_start_utc && utc < standard_start_utc
                                    : utc >= daylight_start_utc || utc < standard_start_utc;
  return in_daylight_time ? daylight : standard;
}

// The rules as Windows applies them with automatic adjustment for
// daylight-saving time turned off: the standard offset all year.
WindowsTimeZoneRules standard_time_only(const WindowsTimeZoneRules& rules) {
  WindowsTimeZoneRules fixed;
  // An offset of a day or more is refused as ever; a whole day stands for any
  // such sum, so that it cannot wrap around in 32 bits.
  const std::int64_t standard = std::int64_t{rules.Bias} + rules.StandardBias;
  fixed.Bias = less_than_a_day(standard) ? static_cast<std::int32_t>(standard)
                                         : static_cast<std::int32_t>(kMinutesPerDay);
  return fixed;
}

std::optional<WindowsTimeZoneRules> effective_rules(
    const std::optional<WindowsTimeZoneRules>& rules, bool dynamic_daylight_time_disabled) {
  if (rules && dynamic_daylight_time_disabled) {
    return standard_time_only(*rules);
  }
  return rules;
}

// The local calendar year at the instant under the rules, or nothing when
// they cannot be used.
std::optional<std::uint16_t> local_year(Milliseconds utc, const WindowsTimeZoneRules& rules) {
  const std::optional<std::int64_t> offset = offset_at(utc, rules);
  if (!offset) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(
      static_cast<int>(calendar_date(utc - *offset * kMillisecondsPerMinute).year()));
}

}  // namespace

std::optional<std::int64_t> windows_wall_seconds(std::int64_t utc_seconds,
                                                 bool dynamic_daylight_time_disabled,
                                                 const WindowsRulesForYear& rules_for_year) {
  const Milliseconds utc = utc_seconds * 1000;
  const auto utc_year = static_cast<std::uint16_t>(static_cast<int>(calendar_date(utc).year()));
  std::optional<WindowsTimeZoneRules> rules =
      effective_rules(rules_for_year(utc_year), dynamic_daylight_time_disabled);
  if (!rules) {
    return std::nullopt;
  }
  const std::optional<std::uint16_t> year = local_year(utc, *rules);
  if (year && *year != utc_year) {
    rules = effective_rules(rules_for_year(*year), dynamic_daylight_time_disabled);
    if (!rules) {
      return std::nullopt;
    }
  }
  const std::optional<std::int64_t> offset = offset_at(utc, *rules);
  if (!offset) {
    return std::nullopt;
  }
  return utc_seconds - *offset * 60;
}

}  // namespace nocto
