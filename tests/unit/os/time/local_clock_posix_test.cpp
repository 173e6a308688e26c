#include "os/time/local_clock_posix.hpp"

#include "os/time/wall_time.hpp"
#include "wall_time_properties.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nocto {
namespace {

using testing::offset_changes;
using testing::OffsetTable;
using testing::wall_time_at;
using testing::wall_time_of_day;
using testing::wall_time_violation;
using testing::wall_time_violation_around;

// The realtime clock is faked; the conversion is either faked as well or the
// C library's own, under a time zone set by the test.
class FakeTimeCalls final : public PosixTimeCalls {
 public:
  int realtime(std::timespec* now) override {
    *now = reading;
    return realtime_error;
  }
  bool local_time(std::time_t seconds, std::tm* out) override {
    converted = seconds;
    if (use_system_conversion) {
      return system_posix_time_calls().local_time(seconds, out);
    }
    if (!local) {
      return false;
    }
    *out = *local;
    return true;
  }

  std::timespec reading{};
  int realtime_error = 0;
  bool use_system_conversion = false;
  std::optional<std::tm> local;
  std::optional<std::time_t> converted;
};

std::tm broken_down(int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 8;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Sets TZ for the life of the object, and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
    }
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

struct SystemConversionCase {
  const char* name;
  std::time_t now;
  WallTime target;
  std::int64_t seconds;
};

class PosixSystemConversion : public ::testing::TestWithParam<SystemConversionCase> {};

// The C library's rules, given as a POSIX TZ string so that no time-zone
// database is needed: UTC-5, daylight time UTC-4 from the second Sunday of
// March 02:00 to the first Sunday of November 02:00.
TEST_P(PosixSystemConversion, FollowsTheTimeZoneRules) {
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  FakeTimeCalls calls;
  calls.use_system_conversion = true;
  calls.reading = {GetParam().now, 0};
  Result<std::chrono::nanoseconds, std::string> wait =
      posix_until_wall_time(calls, GetParam().target);
  ASSERT_TRUE(wait.ok()) << wait.error();
  EXPECT_EQ(wait.value(), std::chrono::seconds(GetParam().seconds));
}

INSTANTIATE_TEST_SUITE_P(UsEastern, PosixSystemConversion,
                         ::testing::Values(
                             // 2026-01-15 17:00:00 UTC is noon, standard time.
                             SystemConversionCase{"winter_noon", 1'768'496'400, {12, 0, 1}, 1},
                             // 2026-03-08 06:59:59 UTC is 01:59:59, the next second 03:00:00.
                             SystemConversionCase{"spring_forward", 1'772'953'199, {3, 0, 0}, 1},
                             // The epoch is 19:00 on the last day of 1969.
                             SystemConversionCase{"epoch", 0, {19, 0, 1}, 1}),
                         [](const ::testing::TestParamInfo<SystemConversionCase>& info) {
                           return std::string(info.param.name);
                         });

// The C library's rules from the system's time-zone data, at instants around
// the changes of the clocks.
struct WallWaitCase {
  const char* name;
  const char* zone;
  std::time_t now;
  WallTime target;
  std::int64_t seconds;
};

class PosixWallWait : public ::testing::TestWithParam<WallWaitCase> {};

TEST_P(PosixWallWait, IsTheRealTimeUntilTheWallClockReadsTheTarget) {
  // Where there is no data for the zone the C library quietly uses UTC, and
  // every case would fail for a reason that has nothing to do with Nocto.
  const std::string file = std::string("/usr/share/zoneinfo/") + GetParam().zone;
  ASSERT_EQ(::access(file.c_str(), R_OK), 0) << file << " is missing: install tzdata";
  ScopedTimeZone tz(GetParam().zone);
  FakeTimeCalls calls;
  calls.use_system_conversion = true;
  calls.reading = {GetParam().now, 250'000'000};
  Result<std::chrono::nanoseconds, std::string> wait =
      posix_until_wall_time(calls, GetParam().target);
  ASSERT_TRUE(wait.ok()) << wait.error();
  EXPECT_EQ(wait.value(),
            std::chrono::seconds(GetParam().seconds) - std::chrono::milliseconds(250));
}

// UTC instants: 2027-03-28 00:59:00 is 01:59:00 CET, a minute before the
// clocks in Berlin go forward to 03:00 CEST.
constexpr std::time_t kBerlinSpring = 1'806'195'540;
// 2026-10-25 00:00:00 UTC is 02:00 CEST, an hour before they go back to 02:00
// CET.
constexpr std::time_t kBerlinAutumn = 1'792'886'400;
// 2026-10-25 01:00:00 UTC: Berlin's clocks go back from 03:00 CEST to 02:00
// CET.
constexpr std::time_t kBerlinBack = kBerlinAutumn + 3600;
// 2026-03-08 06:00:00 UTC is 01:00 EST, an hour before New York goes to EDT.
constexpr std::time_t kNewYorkSpring = 1'772'949'600;
// 2026-11-01 04:00:00 UTC is 00:00 EDT, two hours before New York goes back.
constexpr std::time_t kNewYorkAutumn = 1'793'505'600;
// 2026-11-01 06:00:00 UTC: New York's go back from 02:00 EDT to 01:00 EST.
constexpr std::time_t kNewYorkBack = kNewYorkAutumn + 2 * 3600;
// 2025-12-31 12:59:30 UTC is 23:59:30 AEDT in Sydney.
constexpr std::time_t kSydneyNewYear = 1'767'185'970;
// 2026-10-03 15:00:00 UTC is 01:00 AEST, an hour before Sydney goes forward.
constexpr std::time_t kSydneySpring = 1'791'039'600;
// 2026-04-04 16:00:00 UTC: Sydney's clocks go back from 03:00 AEDT to 02:00
// AEST, in the southern autumn.
constexpr std::time_t kSydneyBack = 1'775'318'400;
// 2011-12-30 10:00:00 UTC: Samoa moved to the other side of the date line,
// from 23:59:59 on 29 December (UTC-10) straight to 00:00 on the 31st
// (UTC+14); the 30th never came there.
constexpr std::time_t kApiaSkip = 1'325'239'200;
// Lord Howe Island moves its clocks by half an hour: on 2026-04-04 at
// 15:00:00 UTC from 02:00 LHDT (UTC+11) back to 01:30 LHST (UTC+10:30), and
// on 2026-10-03 at 15:30:00 UTC from 02:00 LHST forward to 02:30 LHDT.
constexpr std::time_t kLordHoweBack = 1'775'314'800;
constexpr std::time_t kLordHoweForward = 1'791'041'400;

INSTANTIATE_TEST_SUITE_P(
    Zones, PosixWallWait,
    ::testing::Values(
        WallWaitCase{"berlin_spring", "Europe/Berlin", kBerlinSpring, {3, 0, 30}, 90},
        // 02:30 does not exist that day: the first instant after the gap.
        WallWaitCase{"berlin_spring_gap", "Europe/Berlin", kBerlinSpring, {2, 30, 0}, 60},
        WallWaitCase{"berlin_autumn_first", "Europe/Berlin", kBerlinAutumn, {2, 30, 0}, 1800},
        WallWaitCase{"berlin_autumn_after", "Europe/Berlin", kBerlinAutumn, {3, 0, 0}, 7200},
        // The instant the clocks go back to, 02:00:00 CET, from 02:30 CEST,
        // from the second before, from itself and from the second after; and
        // the seconds on either side of it.
        WallWaitCase{"berlin_fall_back_instant_from_0230_cest",
                     "Europe/Berlin",
                     kBerlinBack - 1800,
                     {2, 0, 0},
                     1800},
        WallWaitCase{"berlin_fall_back_instant_from_the_second_before",
                     "Europe/Berlin",
                     kBerlinBack - 1,
                     {2, 0, 0},
                     1},
        WallWaitCase{
            "berlin_fall_back_instant_from_itself", "Europe/Berlin", kBerlinBack, {2, 0, 0}, 86400},
        WallWaitCase{"berlin_fall_back_instant_from_the_second_after",
                     "Europe/Berlin",
                     kBerlinBack + 1,
                     {2, 0, 0},
                     86399},
        WallWaitCase{
            "berlin_fall_back_second_after", "Europe/Berlin", kBerlinBack - 1800, {2, 0, 1}, 1801},
        WallWaitCase{"berlin_fall_back_second_before",
                     "Europe/Berlin",
                     kBerlinBack - 1800,
                     {1, 59, 59},
                     86400 + 1799},
        WallWaitCase{"new_york_spring", "America/New_York", kNewYorkSpring, {3, 0, 0}, 3600},
        WallWaitCase{"new_york_spring_gap", "America/New_York", kNewYorkSpring, {2, 30, 0}, 3600},
        WallWaitCase{"new_york_autumn_first", "America/New_York", kNewYorkAutumn, {1, 30, 0}, 5400},
        WallWaitCase{
            "new_york_autumn_after", "America/New_York", kNewYorkAutumn, {3, 0, 0}, 4 * 3600},
        // The same around 01:00:00 EST.
        WallWaitCase{"new_york_fall_back_instant_from_0130_edt",
                     "America/New_York",
                     kNewYorkBack - 1800,
                     {1, 0, 0},
                     1800},
        WallWaitCase{"new_york_fall_back_instant_from_the_second_before",
                     "America/New_York",
                     kNewYorkBack - 1,
                     {1, 0, 0},
                     1},
        WallWaitCase{"new_york_fall_back_instant_from_itself",
                     "America/New_York",
                     kNewYorkBack,
                     {1, 0, 0},
                     86400},
        WallWaitCase{"new_york_fall_back_instant_from_the_second_after",
                     "America/New_York",
                     kNewYorkBack + 1,
                     {1, 0, 0},
                     86399},
        WallWaitCase{"new_york_fall_back_second_after",
                     "America/New_York",
                     kNewYorkBack - 1800,
                     {1, 0, 1},
                     1801},
        WallWaitCase{"new_york_fall_back_second_before",
                     "America/New_York",
                     kNewYorkBack - 1800,
                     {0, 59, 59},
                     86400 + 1799},
        // Started between the two readings of a repeated time: the second
        // one, not a day later; and a time not yet read before the clocks go
        // back, the first.
        WallWaitCase{"new_york_between_the_two_0130s",
                     "America/New_York",
                     kNewYorkBack - 900,
                     {1, 30, 0},
                     2700},
        WallWaitCase{"new_york_between_the_two_0130s_after_the_change",
                     "America/New_York",
                     kNewYorkBack + 600,
                     {1, 30, 0},
                     1200},
        WallWaitCase{"new_york_0150_edt_from_0145_edt",
                     "America/New_York",
                     kNewYorkBack - 900,
                     {1, 50, 0},
                     300},
        WallWaitCase{
            "berlin_between_the_two_0230s", "Europe/Berlin", kBerlinBack - 600, {2, 30, 0}, 2400},
        WallWaitCase{"sydney_new_year", "Australia/Sydney", kSydneyNewYear, {0, 0, 30}, 60},
        // The southern hemisphere goes back in April: 02:30 is read first in
        // daylight time, then again in standard time; 03:00 only once, an hour
        // after the clocks first reach it.
        WallWaitCase{
            "sydney_fall_back_first", "Australia/Sydney", kSydneyBack - 5400, {2, 30, 0}, 3600},
        WallWaitCase{
            "sydney_fall_back_between", "Australia/Sydney", kSydneyBack - 900, {2, 30, 0}, 2700},
        WallWaitCase{
            "sydney_fall_back_after", "Australia/Sydney", kSydneyBack - 900, {3, 0, 0}, 4500},
        // A whole day skipped: every time of that day is skipped over, and is
        // due at the first second after the skip; the times before it and
        // after it as on any day.
        WallWaitCase{"apia_noon_of_the_skipped_day",
                     "Pacific/Apia",
                     kApiaSkip - 11 * 3600,
                     {12, 0, 0},
                     39600},
        WallWaitCase{
            "apia_morning_of_the_skipped_day", "Pacific/Apia", kApiaSkip - 3600, {6, 0, 0}, 3600},
        WallWaitCase{"apia_midnight", "Pacific/Apia", kApiaSkip - 3600, {0, 0, 0}, 3600},
        WallWaitCase{"apia_last_second", "Pacific/Apia", kApiaSkip - 3600, {23, 59, 59}, 3599},
        WallWaitCase{"apia_after", "Pacific/Apia", kApiaSkip + 1800, {12, 0, 0}, 41400},
        // Half-hour changes: 02:15 is skipped and due at 02:30 LHDT; 01:45 is
        // read twice when the clocks go back.
        WallWaitCase{
            "lord_howe_spring_gap", "Australia/Lord_Howe", kLordHoweForward - 900, {2, 15, 0}, 900},
        WallWaitCase{"lord_howe_spring_after",
                     "Australia/Lord_Howe",
                     kLordHoweForward - 900,
                     {2, 45, 0},
                     1800},
        WallWaitCase{"lord_howe_fall_back_first",
                     "Australia/Lord_Howe",
                     kLordHoweBack - 1200,
                     {1, 45, 0},
                     300},
        WallWaitCase{"lord_howe_fall_back_between",
                     "Australia/Lord_Howe",
                     kLordHoweBack - 600,
                     {1, 45, 0},
                     1500},
        WallWaitCase{"lord_howe_fall_back_after",
                     "Australia/Lord_Howe",
                     kLordHoweBack - 600,
                     {2, 0, 0},
                     2400},
        WallWaitCase{"sydney_spring_gap", "Australia/Sydney", kSydneySpring, {2, 30, 0}, 3600},
        // No change in the wait: the plain difference, a whole day for the
        // time it is now.
        WallWaitCase{"utc_same_time", "UTC", 1'800'000'000, {8, 0, 0}, 86400}),
    [](const ::testing::TestParamInfo<WallWaitCase>& info) {
      return std::string(info.param.name);
    });

TEST(PosixWallWait, FailuresAreFatalMessages) {
  FakeTimeCalls calls;
  calls.realtime_error = EINVAL;
  Result<std::chrono::nanoseconds, std::string> unreadable =
      posix_until_wall_time(calls, {1, 0, 0});
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().rfind("Could not read the system clock: ", 0), 0u);
  calls.realtime_error = 0;
  calls.reading = {1'800'000'000, 0};
  Result<std::chrono::nanoseconds, std::string> unconverted =
      posix_until_wall_time(calls, {1, 0, 0});
  ASSERT_FALSE(unconverted.ok());
  EXPECT_EQ(unconverted.error(), "No such local time");
  // A conversion the C library reports done but that is no time of day.
  calls.local = broken_down(24, 0, 0);
  Result<std::chrono::nanoseconds, std::string> impossible =
      posix_until_wall_time(calls, {1, 0, 0});
  ASSERT_FALSE(impossible.ok());
  EXPECT_EQ(impossible.error(), "No such local time");
  calls.reading = {-1, 0};
  calls.local = broken_down(12, 0, 0);
  calls.converted.reset();
  Result<std::chrono::nanoseconds, std::string> early = posix_until_wall_time(calls, {1, 0, 0});
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), "system time before Unix epoch");
  EXPECT_FALSE(calls.converted.has_value());
}

// The wall-clock search over every zone of the system's time-zone data, at
// instants around every change of the clocks from 2020 to 2040.

constexpr const char* kZoneInfo = "/usr/share/zoneinfo";

// The zones in the data, one name for each file (links and copies give the
// same rules under other names); without the leap-second ("right") and the
// duplicate "posix" trees.
std::vector<std::string> zone_names() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (auto it = fs::recursive_directory_iterator(kZoneInfo); it != fs::end(it); ++it) {
    const std::string relative = fs::relative(it->path(), kZoneInfo).string();
    if (it->is_directory() && (relative == "right" || relative == "posix")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) {
      continue;
    }
    std::ifstream file(it->path(), std::ios::binary);
    char magic[4] = {};
    if (!file.read(magic, 4) || std::string(magic, 4) != "TZif") {
      continue;
    }
    struct stat info {};
    if (::stat(it->path().c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) {
      continue;
    }
    names.push_back(relative);
  }
  return names;
}

std::optional<std::int64_t> local_wall(std::int64_t utc) {
  const auto t = static_cast<std::time_t>(utc);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) {
    return std::nullopt;
  }
  return utc + local.tm_gmtoff;
}

std::int64_t utc_year_start(int year) {
  return std::chrono::sys_days{std::chrono::year{year} / 1 / 1}.time_since_epoch().count() *
         testing::kWallDay;
}

// Zones whose clocks change at the same instants by the same offsets give
// the same answers: each such set of changes is tried once, under the first
// zone's name. The C library's conversion is slow past 2037, where it works
// each year's changes out from the zone's rule, so the cases around each
// change run against a table of the zone's offsets, read from the C library
// to the second; the case that found the fault of the first repeated second
// (from the second before the change, the reading at it) also runs against
// the C library itself.
TEST(WallTimeZones, KeepTheInvariantsAroundEveryChangeFrom2020To2040) {
  const std::vector<std::string> zones = zone_names();
  ASSERT_FALSE(zones.empty()) << kZoneInfo << " holds no zones: install tzdata";
  const WallClockAt wall_at = local_wall;
  std::set<std::vector<std::int64_t>> tried;
  for (const std::string& zone : zones) {
    const ScopedTimeZone tz(zone.c_str());
    // Looked for a week apart (the C library is slow, and slower still from
    // 2038 on, where the data holds only the zone's rule): no zone in the
    // data keeps a change for less than a month in these years.
    const std::int64_t from = utc_year_start(2020);
    const std::optional<std::vector<std::int64_t>> changes =
        offset_changes(from, utc_year_start(2041), 7 * testing::kWallDay, wall_at);
    ASSERT_TRUE(changes) << zone;
    OffsetTable table{*local_wall(from) - from, {}};
    std::vector<std::int64_t> signature{table.start_offset};
    for (const std::int64_t change : *changes) {
      table.changes.emplace_back(change, *local_wall(change) - change);
      signature.push_back(change);
      signature.push_back(table.changes.back().second);
    }
    if (!tried.insert(signature).second) {
      continue;
    }
    for (const std::int64_t change : *changes) {
      const std::optional<std::string> broken = wall_time_violation_around(change, table.clock());
      ASSERT_FALSE(broken) << zone << ": " << *broken;
      const WallTime target = wall_time_at(wall_time_of_day(*local_wall(change)));
      const std::optional<std::string> broken_here = wall_time_violation(
          change - 1, target, wall_at, next_wall_time(change - 1, target, wall_at));
      ASSERT_FALSE(broken_here) << zone << ": " << *broken_here;
    }
  }
}

}  // namespace
}  // namespace nocto
