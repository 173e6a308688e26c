#include "os/time/windows_time_zone.hpp"

#include "os/time/wall_time.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace nocto {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

// The FILETIME value of a UTC date and time.
std::uint64_t utc(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
  namespace chrono = std::chrono;
  const chrono::sys_seconds t = chrono::sys_days{chrono::year{y} / mo / d} + chrono::hours{h} +
                                chrono::minutes{mi} + chrono::seconds{s};
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(kFileTimeUnixEpoch) +
                                    t.time_since_epoch().count() * kTicksPerSecond);
}

constexpr std::uint32_t at(unsigned hour, unsigned minute, unsigned second) {
  return hour * 3600 + minute * 60 + second;
}

// The wDay-th (5 = last) wDayOfWeek of a month at a time of day.
WindowsSystemTime recurring(unsigned month, unsigned week, unsigned weekday, unsigned hour) {
  WindowsSystemTime t;
  t.wMonth = static_cast<std::uint16_t>(month);
  t.wDay = static_cast<std::uint16_t>(week);
  t.wDayOfWeek = static_cast<std::uint16_t>(weekday);
  t.wHour = static_cast<std::uint16_t>(hour);
  return t;
}

WindowsSystemTime absolute(unsigned year, unsigned month, unsigned day, unsigned hour) {
  WindowsSystemTime t;
  t.wYear = static_cast<std::uint16_t>(year);
  t.wMonth = static_cast<std::uint16_t>(month);
  t.wDay = static_cast<std::uint16_t>(day);
  t.wDayOfWeek = 3;  // not looked at for an absolute date
  t.wHour = static_cast<std::uint16_t>(hour);
  return t;
}

WindowsTimeZoneRules zone(std::int32_t bias, std::int32_t daylight_bias,
                          WindowsSystemTime daylight_date, WindowsSystemTime standard_date) {
  WindowsTimeZoneRules rules;
  rules.Bias = bias;
  rules.DaylightBias = daylight_bias;
  rules.DaylightDate = daylight_date;
  rules.StandardDate = standard_date;
  return rules;
}

constexpr unsigned kSunday = 0;

// Daylight time from the second Sunday of March 02:00 to the first Sunday of
// November 02:00; UTC-5 and UTC-4.
const WindowsTimeZoneRules kUsEastern =
    zone(300, -60, recurring(3, 2, kSunday, 2), recurring(11, 1, kSunday, 2));
// From the last Sunday of March 02:00 to the last Sunday of October 03:00;
// UTC+1 and UTC+2.
const WindowsTimeZoneRules kCentralEurope =
    zone(-60, -60, recurring(3, 5, kSunday, 2), recurring(10, 5, kSunday, 3));
// Southern hemisphere: daylight time from the first Sunday of October 02:00
// to the first Sunday of April 03:00, across the new year; UTC+10 and UTC+11.
const WindowsTimeZoneRules kSydney =
    zone(-600, -60, recurring(10, 1, kSunday, 2), recurring(4, 1, kSunday, 3));
// One-off dates: daylight time from 2026-04-15 00:00 to 2026-09-20 00:00;
// UTC+2 and UTC+3.
const WindowsTimeZoneRules kAbsolute =
    zone(-120, -60, absolute(2026, 4, 15, 0), absolute(2026, 9, 20, 0));
const WindowsTimeZoneRules kNepal = zone(-345, 0, {}, {});

struct LocalCase {
  const char* name;
  WindowsTimeZoneRules rules;
  std::uint64_t utc;
  std::uint32_t expected;
};

// The wall clock's time of day at a whole UTC second (a FILETIME value from
// the epoch on); nothing when the rules give no local time.
std::optional<std::uint32_t> time_of_day(std::uint64_t utc_file_time, bool daylight_time_disabled,
                                         const WindowsRulesForYear& rules_for_year) {
  const auto utc_seconds =
      static_cast<std::int64_t>((utc_file_time - kFileTimeUnixEpoch) / kTicksPerSecond);
  const std::optional<std::int64_t> wall =
      windows_wall_seconds(utc_seconds, daylight_time_disabled, rules_for_year);
  if (!wall) {
    return std::nullopt;
  }
  // The wall clock may read before 1970 (just after the epoch, west of
  // Greenwich).
  return static_cast<std::uint32_t>(((*wall % 86400) + 86400) % 86400);
}

// The same, under the same rules for every year.
std::optional<std::uint32_t> time_of_day(std::uint64_t utc_file_time,
                                         const WindowsTimeZoneRules& rules) {
  return time_of_day(utc_file_time, false, [&rules](std::uint16_t) {
    return std::optional<WindowsTimeZoneRules>(rules);
  });
}

class WindowsLocalTime : public ::testing::TestWithParam<LocalCase> {};

TEST_P(WindowsLocalTime, IsTheTimeOfDayUnderTheRules) {
  EXPECT_EQ(time_of_day(GetParam().utc, GetParam().rules), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, WindowsLocalTime,
    ::testing::Values(
        // 2026: daylight time starts on 8 March and ends on 1 November.
        LocalCase{"us_winter", kUsEastern, utc(2026, 1, 15, 17, 0, 0), at(12, 0, 0)},
        LocalCase{"us_summer", kUsEastern, utc(2026, 7, 1, 16, 0, 0), at(12, 0, 0)},
        LocalCase{"us_before_spring_forward", kUsEastern, utc(2026, 3, 8, 6, 59, 59),
                  at(1, 59, 59)},
        LocalCase{"us_spring_forward", kUsEastern, utc(2026, 3, 8, 7, 0, 0), at(3, 0, 0)},
        LocalCase{"us_before_fall_back", kUsEastern, utc(2026, 11, 1, 5, 59, 59), at(1, 59, 59)},
        LocalCase{"us_fall_back", kUsEastern, utc(2026, 11, 1, 6, 0, 0), at(1, 0, 0)},
        // Just after the epoch, local time west of Greenwich is still 1969.
        LocalCase{"us_epoch", kUsEastern, kFileTimeUnixEpoch, at(19, 0, 0)},
        // March 2026 has five Sundays, October 2026 four: "last" is the 29th
        // and the 25th.
        LocalCase{"eu_before_start", kCentralEurope, utc(2026, 3, 29, 0, 59, 59), at(1, 59, 59)},
        LocalCase{"eu_start", kCentralEurope, utc(2026, 3, 29, 1, 0, 0), at(3, 0, 0)},
        LocalCase{"eu_before_end", kCentralEurope, utc(2026, 10, 25, 0, 59, 59), at(2, 59, 59)},
        LocalCase{"eu_end", kCentralEurope, utc(2026, 10, 25, 1, 0, 0), at(2, 0, 0)},
        LocalCase{"eu_a_week_early", kCentralEurope, utc(2026, 10, 18, 1, 0, 0), at(3, 0, 0)},
        // 2026: daylight time ends on 5 April and starts on 4 October.
        LocalCase{"sydney_january", kSydney, utc(2026, 1, 15, 2, 0, 0), at(13, 0, 0)},
        LocalCase{"sydney_new_year", kSydney, utc(2025, 12, 31, 13, 30, 0), at(0, 30, 0)},
        LocalCase{"sydney_before_end", kSydney, utc(2026, 4, 4, 15, 59, 59), at(2, 59, 59)},
        LocalCase{"sydney_end", kSydney, utc(2026, 4, 4, 16, 0, 0), at(2, 0, 0)},
        LocalCase{"sydney_winter", kSydney, utc(2026, 7, 1, 2, 0, 0), at(12, 0, 0)},
        LocalCase{"sydney_before_start", kSydney, utc(2026, 10, 3, 15, 59, 59), at(1, 59, 59)},
        LocalCase{"sydney_start", kSydney, utc(2026, 10, 3, 16, 0, 0), at(3, 0, 0)},
        LocalCase{"sydney_december", kSydney, utc(2026, 12, 20, 1, 0, 0), at(12, 0, 0)},
        LocalCase{"absolute_before_start", kAbsolute, utc(2026, 4, 14, 21, 59, 59), at(23, 59, 59)},
        LocalCase{"absolute_start", kAbsolute, utc(2026, 4, 14, 22, 0, 0), at(1, 0, 0)},
        LocalCase{"absolute_before_end", kAbsolute, utc(2026, 9, 19, 20, 59, 59), at(23, 59, 59)},
        LocalCase{"absolute_end", kAbsolute, utc(2026, 9, 19, 21, 0, 0), at(23, 0, 0)},
        LocalCase{"no_daylight_time", kNepal, utc(2026, 6, 30, 20, 0, 0), at(1, 45, 0)},
        LocalCase{"offset_just_under_a_day", zone(1439, 0, {}, {}), utc(2026, 1, 2, 0, 0, 0),
                  at(0, 1, 0)}),
    [](const ::testing::TestParamInfo<LocalCase>& info) { return std::string(info.param.name); });

TEST(WindowsLocalTime, WithoutRulesThereIsNoLocalTime) {
  EXPECT_EQ(time_of_day(utc(2026, 1, 1, 0, 0, 0), false,
                        [](std::uint16_t) { return std::optional<WindowsTimeZoneRules>(); }),
            std::nullopt);
}

WindowsTimeZoneRules us_eastern_with(void (*change)(WindowsTimeZoneRules&)) {
  WindowsTimeZoneRules rules = kUsEastern;
  change(rules);
  return rules;
}

class WindowsUnusableRules : public ::testing::TestWithParam<WindowsTimeZoneRules> {};

TEST_P(WindowsUnusableRules, GiveNoLocalTime) {
  EXPECT_EQ(time_of_day(utc(2026, 6, 1, 12, 0, 0), GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, WindowsUnusableRules,
    ::testing::Values(
        zone(1440, 0, {}, {}), zone(-1440, 0, {}, {}), us_eastern_with([](WindowsTimeZoneRules& r) {
          r.Bias = 1400;
          r.DaylightBias = 40;
        }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.StandardBias = 2000; }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.StandardDate.wMonth = 0; }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.DaylightDate.wMonth = 13; }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.DaylightDate.wDay = 0; }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.StandardDate.wDay = 6; }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.StandardDate.wDayOfWeek = 7; }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.DaylightDate.wHour = 24; }),
        us_eastern_with([](WindowsTimeZoneRules& r) { r.DaylightDate.wMilliseconds = 1000; }),
        zone(-120, -60, absolute(2026, 2, 30, 0), absolute(2026, 9, 20, 0))));

// The wait until the wall clock next reads a time of day, under fixed rules
// for every year, from a UTC reading.
Result<std::chrono::nanoseconds, std::string> wait_under(const WindowsTimeZoneRules& rules,
                                                         std::uint64_t now, WallTime time) {
  const auto since_epoch = static_cast<std::int64_t>(now - kFileTimeUnixEpoch);
  return wait_until_wall_time(since_epoch / kTicksPerSecond, (since_epoch % kTicksPerSecond) * 100,
                              time, [&rules](std::int64_t t) {
                                return windows_wall_seconds(
                                    t, false, [&rules](std::uint16_t) { return rules; });
                              });
}

struct WallWaitCase {
  const char* name;
  WindowsTimeZoneRules rules;
  std::uint64_t now;
  WallTime target;
  std::int64_t seconds;
};

class WindowsWallWait : public ::testing::TestWithParam<WallWaitCase> {};

// Waits by the wall clock: where the clocks change in between, the wait is
// the real time until the wall clock reads the target.
TEST_P(WindowsWallWait, IsTheRealTimeUntilTheWallClockReadsTheTarget) {
  Result<std::chrono::nanoseconds, std::string> wait =
      wait_under(GetParam().rules, GetParam().now, GetParam().target);
  ASSERT_TRUE(wait.ok()) << wait.error();
  EXPECT_EQ(wait.value(), std::chrono::seconds(GetParam().seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WindowsWallWait,
    ::testing::Values(
        // 01:00 EST on the spring-forward day: 03:00 EDT comes an hour later.
        WallWaitCase{"us_spring_forward", kUsEastern, utc(2026, 3, 8, 6, 0, 0), {3, 0, 0}, 3600},
        // 02:30 does not exist that day: the first instant after the gap,
        // 03:00 EDT.
        WallWaitCase{"us_spring_gap", kUsEastern, utc(2026, 3, 8, 6, 0, 0), {2, 30, 0}, 3600},
        // 01:30 comes twice on the fall-back day: the first, EDT.
        WallWaitCase{
            "us_fall_overlap_first", kUsEastern, utc(2026, 11, 1, 4, 0, 0), {1, 30, 0}, 5400},
        // Between the two: the second is the next time the wall clock reads it.
        WallWaitCase{
            "us_fall_overlap_second", kUsEastern, utc(2026, 11, 1, 5, 45, 0), {1, 30, 0}, 2700},
        // 00:00 EDT to 03:00 EST: four hours on the fall-back day.
        WallWaitCase{"us_fall_back", kUsEastern, utc(2026, 11, 1, 4, 0, 0), {3, 0, 0}, 4 * 3600},
        // The first repeated second, 01:00:00 EST, from 01:30 EDT, from the
        // second before it and from itself; and the seconds on either side.
        WallWaitCase{"us_fall_back_instant_from_0130_edt",
                     kUsEastern,
                     utc(2026, 11, 1, 5, 30, 0),
                     {1, 0, 0},
                     1800},
        WallWaitCase{"us_fall_back_instant_from_the_second_before",
                     kUsEastern,
                     utc(2026, 11, 1, 5, 59, 59),
                     {1, 0, 0},
                     1},
        WallWaitCase{"us_fall_back_instant_from_itself",
                     kUsEastern,
                     utc(2026, 11, 1, 6, 0, 0),
                     {1, 0, 0},
                     86400},
        WallWaitCase{
            "us_fall_back_second_after", kUsEastern, utc(2026, 11, 1, 5, 30, 0), {1, 0, 1}, 1801},
        // 00:59:59 is not repeated: next on the next day, in EST.
        WallWaitCase{"us_fall_back_second_before",
                     kUsEastern,
                     utc(2026, 11, 1, 5, 30, 0),
                     {0, 59, 59},
                     86400 + 1799},
        // 01:59:00 CET on 28 March 2027: 03:00:30 CEST is 90 seconds away.
        WallWaitCase{"berlin_spring", kCentralEurope, utc(2027, 3, 28, 0, 59, 0), {3, 0, 30}, 90},
        // 02:30 CEST on the autumn day, first occurrence, then 02:30 CET.
        WallWaitCase{"berlin_autumn", kCentralEurope, utc(2026, 10, 25, 0, 0, 0), {2, 30, 0}, 1800},
        // The first repeated second, 02:00:00 CET, from 02:30 CEST and from
        // the second before it; and the seconds on either side.
        WallWaitCase{"berlin_fall_back_instant_from_0230_cest",
                     kCentralEurope,
                     utc(2026, 10, 25, 0, 30, 0),
                     {2, 0, 0},
                     1800},
        WallWaitCase{"berlin_fall_back_instant_from_the_second_before",
                     kCentralEurope,
                     utc(2026, 10, 25, 0, 59, 59),
                     {2, 0, 0},
                     1},
        WallWaitCase{"berlin_fall_back_second_after",
                     kCentralEurope,
                     utc(2026, 10, 25, 0, 30, 0),
                     {2, 0, 1},
                     1801},
        WallWaitCase{"berlin_fall_back_second_before",
                     kCentralEurope,
                     utc(2026, 10, 25, 0, 30, 0),
                     {1, 59, 59},
                     86400 + 1799},
        // Sydney, clocks forward on 4 October 2026 at 02:00 AEST.
        WallWaitCase{"sydney_spring", kSydney, utc(2026, 10, 3, 15, 0, 0), {3, 0, 0}, 3600},
        // New Year's Eve in Sydney, daylight time across the turn of the year.
        WallWaitCase{"sydney_new_year", kSydney, utc(2025, 12, 31, 12, 59, 30), {0, 0, 30}, 60},
        // New Year's Eve in New York, no change: the plain difference.
        WallWaitCase{"us_new_year", kUsEastern, utc(2027, 1, 1, 4, 59, 59), {0, 0, 0}, 1},
        // The same time of day waits a whole day.
        WallWaitCase{"same_time", kNepal, utc(2026, 6, 1, 12, 0, 0), {17, 45, 0}, 86400}),
    [](const ::testing::TestParamInfo<WallWaitCase>& info) {
      return std::string(info.param.name);
    });

TEST(WindowsWallWait, KeepsTheFractionOfTheCurrentSecond) {
  Result<std::chrono::nanoseconds, std::string> wait =
      wait_under(kUsEastern, utc(2026, 6, 1, 14, 0, 0) + 2'500'000, {10, 0, 1});
  ASSERT_TRUE(wait.ok()) << wait.error();
  EXPECT_EQ(wait.value(), std::chrono::milliseconds(750));
}

TEST(WindowsWallWait, CarriesTheFatalMessages) {
  Result<std::chrono::nanoseconds, std::string> before_epoch =
      wait_until_wall_time(-1, 0, {14, 30, 0}, [](std::int64_t t) { return t; });
  ASSERT_FALSE(before_epoch.ok());
  EXPECT_EQ(before_epoch.error(), "system time before Unix epoch");
  WindowsTimeZoneRules broken = kUsEastern;
  broken.StandardDate.wMonth = 13;
  Result<std::chrono::nanoseconds, std::string> no_rules =
      wait_under(broken, utc(2026, 6, 1, 14, 0, 0), {14, 30, 0});
  ASSERT_FALSE(no_rules.ok());
  EXPECT_EQ(no_rules.error(), "No such local time");
}

// GetTimeZoneInformationForYear as a table of years; records the years asked
// for.
class YearlyRules {
 public:
  explicit YearlyRules(std::map<std::uint16_t, WindowsTimeZoneRules> years)
      : years_(std::move(years)) {}

  WindowsRulesForYear source() {
    return [this](std::uint16_t year) -> std::optional<WindowsTimeZoneRules> {
      asked.push_back(year);
      const auto found = years_.find(year);
      if (found == years_.end()) {
        return std::nullopt;
      }
      return found->second;
    };
  }

  std::vector<std::uint16_t> asked;

 private:
  std::map<std::uint16_t, WindowsTimeZoneRules> years_;
};

WindowsTimeZoneRules with_bias(WindowsTimeZoneRules rules, std::int32_t bias) {
  rules.Bias = bias;
  return rules;
}

struct YearCase {
  const char* name;
  std::map<std::uint16_t, WindowsTimeZoneRules> years;
  bool daylight_time_disabled;
  std::uint64_t utc;
  std::uint32_t expected;
  std::vector<std::uint16_t> asked;
};

class WindowsLocalYear : public ::testing::TestWithParam<YearCase> {};

// The rules are those of the local year, and with automatic daylight-saving
// adjustment turned off the standard offset holds all year. The years' rules
// differ in their base offset wherever the test must tell which year's rules
// were used.
TEST_P(WindowsLocalYear, UsesTheRulesWindowsShowsTheTimeBy) {
  const YearCase& c = GetParam();
  YearlyRules rules(c.years);
  EXPECT_EQ(time_of_day(c.utc, c.daylight_time_disabled, rules.source()), c.expected);
  EXPECT_EQ(rules.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(Years, WindowsLocalYear,
                         ::testing::Values(
                             // Within one year one question is enough.
                             YearCase{"same_year",
                                      {{2026, kUsEastern}},
                                      false,
                                      utc(2026, 7, 1, 16, 0, 0),
                                      at(12, 0, 0),
                                      {2026}},
                             // East of Greenwich the new year begins locally while UTC is still in
                             // the old one: 2027 begins in Sydney at 13:00 UTC on 31 December, in
                             // daylight time. 2027's rules are an hour further east.
                             YearCase{"east_new_year",
                                      {{2026, kSydney}, {2027, with_bias(kSydney, -660)}},
                                      false,
                                      utc(2026, 12, 31, 13, 30, 0),
                                      at(1, 30, 0),
                                      {2026, 2027}},
                             // West of Greenwich UTC reaches the new year first: at 03:00 UTC on
                             // 1 January 2027 it is still 2026 in New York. 2026's rules are an
                             // hour further west.
                             YearCase{"west_new_year",
                                      {{2027, kUsEastern}, {2026, with_bias(kUsEastern, 360)}},
                                      false,
                                      utc(2027, 1, 1, 3, 0, 0),
                                      at(21, 0, 0),
                                      {2027, 2026}},
                             // Automatic adjustment off: summer keeps standard time, UTC-5.
                             YearCase{"disabled_summer",
                                      {{2026, kUsEastern}},
                                      true,
                                      utc(2026, 7, 1, 16, 0, 0),
                                      at(11, 0, 0),
                                      {2026}},
                             YearCase{"disabled_winter",
                                      {{2026, kUsEastern}},
                                      true,
                                      utc(2026, 1, 15, 17, 0, 0),
                                      at(12, 0, 0),
                                      {2026}},
                             // The standard bias counts: a zone whose standard time is itself
                             // shifted from Bias.
                             YearCase{"disabled_standard_bias",
                                      {{2026,
                                        [] {
                                          WindowsTimeZoneRules r = kCentralEurope;
                                          r.StandardBias = -30;
                                          return r;
                                        }()}},
                                      true,
                                      utc(2026, 7, 1, 10, 0, 0),
                                      at(11, 30, 0),
                                      {2026}},
                             // Sydney in January is in daylight time (UTC+11); with adjustment off
                             // the local year is reckoned on standard time too, UTC+10: at 13:30
                             // UTC on 31 December that is still 23:30 of the old year.
                             YearCase{"disabled_sydney_new_year",
                                      {{2026, kSydney}, {2027, with_bias(kSydney, -660)}},
                                      true,
                                      utc(2026, 12, 31, 13, 30, 0),
                                      at(23, 30, 0),
                                      {2026}}),
                         [](const ::testing::TestParamInfo<YearCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WindowsLocalYear, MissingRulesGiveNoLocalTime) {
  struct Case {
    std::map<std::uint16_t, WindowsTimeZoneRules> years;
    std::uint64_t utc;
  };
  // No rules at all, and no rules for the local year that the UTC year's
  // rules point to.
  for (const Case& c : {Case{{}, utc(2026, 7, 1, 0, 0, 0)},
                        Case{{{2026, kSydney}}, utc(2026, 12, 31, 13, 30, 0)}}) {
    YearlyRules rules(c.years);
    EXPECT_EQ(time_of_day(c.utc, false, rules.source()), std::nullopt);
  }
}

TEST(WindowsLocalYear, BeforeTheUnixEpochAsksForNoRules) {
  YearlyRules rules({{1969, kUsEastern}});
  const WindowsRulesForYear source = rules.source();
  Result<std::chrono::nanoseconds, std::string> wait = wait_until_wall_time(
      -1, 999'999'999, {12, 0, 0},
      [&source](std::int64_t t) { return windows_wall_seconds(t, false, source); });
  ASSERT_FALSE(wait.ok());
  EXPECT_EQ(wait.error(), "system time before Unix epoch");
  EXPECT_TRUE(rules.asked.empty());
}

}  // namespace
}  // namespace nocto
