#include "os/time/wall_time.hpp"

#include "os/time/windows_time_zone.hpp"
#include "wall_time_properties.hpp"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace nocto {
namespace {

using testing::kWallDay;
using testing::offset_changes;
using testing::OffsetTable;
using testing::wall_time_at;
using testing::wall_time_violation;
using testing::wall_time_violation_around;

// Tables made at random but the same at every run, with changes an hour to
// two days apart (the search assumes no two changes within an hour): offsets of whole quarter
// hours up to 14 hours either side, or any number of seconds (as in the old
// local mean times), moved by anything from a second to a whole day (a zone
// that skips or repeats a date) in either direction.
TEST(WallTimeProperties, HoldAroundEveryChangeOfGeneratedOffsetTables) {
  std::mt19937_64 random(20261101);
  const auto offset = [&random]() -> std::int64_t {
    if (random() % 4 == 0) {
      return static_cast<std::int64_t>(random() % (2 * 14 * 3600 + 1)) - 14 * 3600;
    }
    return (static_cast<std::int64_t>(random() % (2 * 56 + 1)) - 56) * 900;
  };
  for (int table_number = 0; table_number < 300; ++table_number) {
    OffsetTable table;
    table.start_offset = offset();
    std::int64_t at = 1'800'000'000 + static_cast<std::int64_t>(random() % kWallDay);
    for (int i = 0; i < 4; ++i) {
      // An hour to two days apart.
      at += 3600 + static_cast<std::int64_t>(random() % (2 * kWallDay));
      table.changes.emplace_back(at, offset());
    }
    const WallClockAt wall_at = table.clock();
    for (const auto& [change, to] : table.changes) {
      const std::optional<std::string> broken = wall_time_violation_around(change, wall_at);
      ASSERT_FALSE(broken) << "table " << table_number << ": " << *broken;
    }
  }
}

// Windows rules made at random, each year's as GetTimeZoneInformationForYear
// would give them: recurring or one-off dates, daylight time in the northern
// or the southern summer, changes at any time of day including the last
// millisecond of it, and zones without daylight time.
struct GeneratedWindowsZone {
  WindowsTimeZoneRules rules;
  bool absolute = false;

  std::optional<WindowsTimeZoneRules> for_year(std::uint16_t year) const {
    WindowsTimeZoneRules r = rules;
    if (absolute && r.DaylightDate.wMonth != 0) {
      r.DaylightDate.wYear = year;
      r.StandardDate.wYear = year;
    }
    return r;
  }
};

GeneratedWindowsZone generate_windows_zone(std::mt19937_64& random) {
  GeneratedWindowsZone zone;
  WindowsTimeZoneRules& r = zone.rules;
  r.Bias = (static_cast<std::int32_t>(random() % (2 * 52 + 1)) - 52) * 15;
  if (random() % 5 == 0) {
    return zone;  // no daylight-saving time
  }
  constexpr std::int32_t kDaylightBiases[] = {-60, -30, -120, 60};
  r.DaylightBias = kDaylightBiases[random() % 4];
  zone.absolute = random() % 3 == 0;
  // Two months apart at least, in either order: the southern hemisphere
  // starts daylight time late in the year and ends it early in the next.
  const auto first = static_cast<std::uint16_t>(1 + random() % 10);
  const auto second = static_cast<std::uint16_t>(first + 2 + random() % (11 - first));
  const bool southern = random() % 2 == 0;
  const auto fill = [&random, &zone](WindowsSystemTime& date, std::uint16_t month) {
    date.wMonth = month;
    if (zone.absolute) {
      date.wDay = static_cast<std::uint16_t>(1 + random() % 28);
    } else {
      date.wDay = static_cast<std::uint16_t>(1 + random() % 5);
      date.wDayOfWeek = static_cast<std::uint16_t>(random() % 7);
    }
    if (random() % 4 == 0) {
      // The last millisecond of the day, as Windows writes some changes
      // that fall at midnight.
      date.wHour = 23;
      date.wMinute = 59;
      date.wSecond = 59;
      date.wMilliseconds = 999;
    } else {
      date.wHour = static_cast<std::uint16_t>(random() % 24);
      date.wMinute = static_cast<std::uint16_t>(random() % 2 * 30);
    }
  };
  fill(r.DaylightDate, southern ? second : first);
  fill(r.StandardDate, southern ? first : second);
  return zone;
}

TEST(WallTimeProperties, HoldAroundEveryChangeOfGeneratedWindowsRules) {
  std::mt19937_64 random(20261025);
  for (int zone_number = 0; zone_number < 200; ++zone_number) {
    const GeneratedWindowsZone zone = generate_windows_zone(random);
    const WallClockAt wall_at = [&zone](std::int64_t t) {
      return windows_wall_seconds(t, false,
                                  [&zone](std::uint16_t year) { return zone.for_year(year); });
    };
    // One year and a little more, from some day of 2025 on, so that each
    // zone also crosses a new year; looked at a day apart, as the changes
    // are two months apart at least.
    const std::int64_t from =
        std::chrono::sys_days{std::chrono::year{2025} / 1 / 1}.time_since_epoch().count() *
            kWallDay +
        static_cast<std::int64_t>(random() % 365) * kWallDay;
    const std::optional<std::vector<std::int64_t>> changes =
        offset_changes(from, from + 400 * kWallDay, kWallDay, wall_at);
    ASSERT_TRUE(changes) << "zone " << zone_number;
    if (zone.rules.DaylightDate.wMonth != 0) {
      EXPECT_GE(changes->size(), 2u) << "zone " << zone_number;
    }
    for (const std::int64_t change : *changes) {
      const std::optional<std::string> broken = wall_time_violation_around(change, wall_at);
      ASSERT_FALSE(broken) << "Windows zone " << zone_number << ": " << *broken;
    }
    // And from instants far from any change.
    for (int i = 0; i < 20; ++i) {
      const std::int64_t now = from + static_cast<std::int64_t>(random() % (365 * kWallDay));
      const WallTime target = wall_time_at(static_cast<std::int64_t>(random() % kWallDay));
      const std::optional<std::string> broken =
          wall_time_violation(now, target, wall_at, next_wall_time(now, target, wall_at));
      ASSERT_FALSE(broken) << "Windows zone " << zone_number << ": " << *broken;
    }
  }
}

}  // namespace
}  // namespace nocto
