// The time-zone rules that Windows keeps for a named zone (under Wine, those
// of its own registry), read through the program's own copy of them and its
// arithmetic, across a change of the clocks: the same instants as the zones
// of the time-zone data, whatever zone the machine itself is set to.

#include "os/time/windows_time_zone.hpp"

#include "os/time/wall_time.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

struct ZoneChangeCase {
  const char* name;
  // The zone's key under the registry's Time Zones.
  const char16_t* zone;
  // The UTC second at which the clocks change, and the zone's offset (in
  // seconds east of UTC) before and from then on.
  std::int64_t change;
  std::int64_t offset_before;
  std::int64_t offset_after;
  // A wait across the change: from now until the wall clock reads target.
  std::int64_t now;
  WallTime target;
  std::int64_t wait;
};

class WindowsZoneRules : public ::testing::TestWithParam<ZoneChangeCase> {};

TEST_P(WindowsZoneRules, ReadTheSystemsRulesAcrossAChange) {
  const ZoneChangeCase& c = GetParam();
  const WindowsRulesForYear rules = [&c](std::uint16_t year) {
    return system_time_zone_rules(year, c.zone);
  };
  ASSERT_TRUE(rules(2026).has_value()) << "Windows has no rules for " << c.name;
  const WallClockAt wall = [&rules](std::int64_t utc) {
    return windows_wall_seconds(utc, false, rules);
  };
  EXPECT_EQ(wall(c.change - 1), c.change - 1 + c.offset_before);
  EXPECT_EQ(wall(c.change), c.change + c.offset_after);
  EXPECT_EQ(next_wall_time(c.now, c.target, wall), c.now + c.wait);
}

INSTANTIATE_TEST_SUITE_P(Zones, WindowsZoneRules,
                         ::testing::Values(
                             // Berlin, 2026-03-29: 02:00 CET is 03:00 CEST; 02:30 is skipped, and
                             // due at the first second after the skip.
                             ZoneChangeCase{"WEuropeSpring",
                                            u"W. Europe Standard Time",
                                            1'774'746'000,
                                            3600,
                                            7200,
                                            1'774'746'000 - 60,
                                            {2, 30, 0},
                                            60},
                             // Berlin, 2026-10-25: 03:00 CEST is 02:00 CET; from 02:50 CEST, 02:30
                             // comes again in 40 minutes.
                             ZoneChangeCase{"WEuropeAutumn",
                                            u"W. Europe Standard Time",
                                            1'792'890'000,
                                            7200,
                                            3600,
                                            1'792'890'000 - 600,
                                            {2, 30, 0},
                                            2400},
                             // New York, 2026-11-01: 02:00 EDT is 01:00 EST.
                             ZoneChangeCase{"EasternAutumn",
                                            u"Eastern Standard Time",
                                            1'793'512'800,
                                            -14400,
                                            -18000,
                                            1'793'512'800 - 900,
                                            {1, 30, 0},
                                            2700},
                             // Sydney goes back in the southern autumn, 2026-04-05: 03:00 AEDT is
                             // 02:00 AEST.
                             ZoneChangeCase{"AusEasternAutumn",
                                            u"AUS Eastern Standard Time",
                                            1'775'318'400,
                                            39600,
                                            36000,
                                            1'775'318'400 - 900,
                                            {2, 30, 0},
                                            2700},
                             // Lord Howe Island's half hour, 2026-04-05: 02:00 LHDT is 01:30 LHST.
                             ZoneChangeCase{"LordHoweAutumn",
                                            u"Lord Howe Standard Time",
                                            1'775'314'800,
                                            39600,
                                            37800,
                                            1'775'314'800 - 600,
                                            {1, 45, 0},
                                            1500}),
                         [](const ::testing::TestParamInfo<ZoneChangeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace nocto
