// When the wall clock next reads a time of day, under clocks the input
// describes: a table of offsets, or Windows' time-zone rules. Whatever the
// clock, the answer lies after now and within the three days searched, the
// clock reads the target there or has just jumped over it, and no second
// before it reads the target or jumps over it.

#include "os/time/wall_time.hpp"

#include "fuzz_check.hpp"
#include "os/time/windows_time_zone.hpp"
#include "wall_time_properties.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>

using namespace nocto;

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Offsets within the widest the world has used, to the second.
std::int64_t offset(FuzzedDataProvider& input) {
  return input.ConsumeIntegralInRange<std::int64_t>(-14 * kHour, 14 * kHour);
}

// Changes an hour apart at least, as the search assumes, from three days
// before now to four days after.
testing::OffsetTable offset_table(FuzzedDataProvider& input, std::int64_t now) {
  testing::OffsetTable table{offset(input), {}};
  std::int64_t at = now - 3 * kDay;
  const int changes = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < changes; ++i) {
    at += input.ConsumeIntegralInRange<std::int64_t>(kHour, 2 * kDay);
    table.changes.emplace_back(at, offset(input));
  }
  return table;
}

WindowsSystemTime windows_date(FuzzedDataProvider& input, std::uint16_t month, bool absolute) {
  WindowsSystemTime date;
  date.wMonth = month;
  date.wDay = absolute ? input.ConsumeIntegralInRange<std::uint16_t>(1, 28)
                       : input.ConsumeIntegralInRange<std::uint16_t>(1, 5);
  date.wDayOfWeek = input.ConsumeIntegralInRange<std::uint16_t>(0, 6);
  date.wHour = input.ConsumeIntegralInRange<std::uint16_t>(0, 23);
  date.wMinute = input.ConsumeIntegralInRange<std::uint16_t>(0, 59);
  date.wSecond = input.ConsumeIntegralInRange<std::uint16_t>(0, 59);
  date.wMilliseconds = input.ConsumeIntegralInRange<std::uint16_t>(0, 999);
  return date;
}

// Rules with the two changes two months apart at least, so never within an
// hour of each other, in either order (as north and south of the equator);
// some offsets reach a day, which the rules refuse.
WindowsTimeZoneRules windows_rules(FuzzedDataProvider& input, bool& absolute) {
  WindowsTimeZoneRules rules;
  rules.Bias = input.ConsumeIntegralInRange<std::int32_t>(-1439, 1439);
  if (input.ConsumeBool()) {
    return rules;
  }
  rules.StandardBias = input.ConsumeIntegralInRange<std::int32_t>(-120, 120);
  rules.DaylightBias = input.ConsumeIntegralInRange<std::int32_t>(-120, 120);
  absolute = input.ConsumeBool();
  const auto daylight_month = input.ConsumeIntegralInRange<std::uint16_t>(1, 12);
  const auto standard_month = static_cast<std::uint16_t>(
      (daylight_month - 1 + input.ConsumeIntegralInRange<std::uint16_t>(2, 10)) % 12 + 1);
  rules.DaylightDate = windows_date(input, daylight_month, absolute);
  rules.StandardDate = windows_date(input, standard_month, absolute);
  return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool windows = input.ConsumeBool();
  // 1970 to 2200.
  const std::int64_t now = input.ConsumeIntegralInRange<std::int64_t>(0, 7'258'118'400);
  const WallTime target{input.ConsumeIntegralInRange<std::uint8_t>(0, 23),
                        input.ConsumeIntegralInRange<std::uint8_t>(0, 59),
                        input.ConsumeIntegralInRange<std::uint8_t>(0, 59)};
  testing::OffsetTable table;
  bool absolute = false;
  WindowsTimeZoneRules rules;
  WallClockAt wall_at;
  if (windows) {
    rules = windows_rules(input, absolute);
    wall_at = [&rules, absolute](std::int64_t t) {
      return windows_wall_seconds(t, false, [&rules, absolute](std::uint16_t year) {
        WindowsTimeZoneRules of_year = rules;
        if (absolute) {
          of_year.DaylightDate.wYear = year;
          of_year.StandardDate.wYear = year;
        }
        return std::optional<WindowsTimeZoneRules>(of_year);
      });
    };
  } else {
    table = offset_table(input, now);
    wall_at = table.clock();
  }
  const std::optional<std::int64_t> answer = next_wall_time(now, target, wall_at);
  if (!wall_at(now)) {
    // Rules that give no reading give no answer.
    FUZZ_CHECK(!answer);
    return 0;
  }
  const std::optional<std::string> broken =
      testing::wall_time_violation(now, target, wall_at, answer);
  if (broken) {
    std::fprintf(stderr, "%s\n", broken->c_str());
  }
  FUZZ_CHECK(!broken);
  return 0;
}
