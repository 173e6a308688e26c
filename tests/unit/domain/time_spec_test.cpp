#include "domain/time_spec.hpp"

#include "os/time/wall_time.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace nocto {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

ClockTime clock_time(unsigned hour, unsigned minute, unsigned second, bool leap = false) {
  return ClockTime{static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
                   static_cast<std::uint8_t>(second), leap};
}

struct ParseCase {
  std::string text;
  TimeSpec expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << "\"" << c.text << "\"";
}

class ParseTimeSpecAccepts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTimeSpecAccepts, GivesTheValue) {
  Result<TimeSpec, std::string> parsed = parse_time_spec(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_TRUE(parsed.value() == GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MinuteCounts, ParseTimeSpecAccepts,
    ::testing::Values(ParseCase{"30", Minutes{30}}, ParseCase{"1", Minutes{1}},
                      ParseCase{"0", Minutes{0}}, ParseCase{"00", Minutes{0}},
                      ParseCase{"+0", Minutes{0}}, ParseCase{"+30", Minutes{30}},
                      ParseCase{"007", Minutes{7}},
                      // Four digits are minutes, not a clock time without its colon.
                      ParseCase{"1430", Minutes{1430}},
                      ParseCase{"18446744073709551615", Minutes{kMaxU64}},
                      ParseCase{"+18446744073709551615", Minutes{kMaxU64}},
                      ParseCase{"000018446744073709551615", Minutes{kMaxU64}}));

INSTANTIATE_TEST_SUITE_P(
    ClockTimes, ParseTimeSpecAccepts,
    ::testing::Values(
        ParseCase{"14:30", clock_time(14, 30, 0)}, ParseCase{"2:30 PM", clock_time(14, 30, 0)},
        ParseCase{"2:30PM", clock_time(14, 30, 0)}, ParseCase{"2:30 pm", clock_time(14, 30, 0)},
        ParseCase{"2:30    PM", clock_time(14, 30, 0)}, ParseCase{"2:30 pM", clock_time(14, 30, 0)},
        ParseCase{"2:30 Am", clock_time(2, 30, 0)}, ParseCase{"2:30", clock_time(2, 30, 0)},
        ParseCase{"0:30", clock_time(0, 30, 0)}, ParseCase{"12:00 AM", clock_time(0, 0, 0)},
        ParseCase{"12:30 AM", clock_time(0, 30, 0)}, ParseCase{"12:00 PM", clock_time(12, 0, 0)},
        ParseCase{"7:5", clock_time(7, 5, 0)}, ParseCase{"7:05:9 am", clock_time(7, 5, 9)},
        ParseCase{"14:30:00", clock_time(14, 30, 0)}, ParseCase{"1:2:3", clock_time(1, 2, 3)},
        ParseCase{"01:02:03 pm", clock_time(13, 2, 3)},
        ParseCase{"12:00:00 AM", clock_time(0, 0, 0)},
        ParseCase{"11:59:59PM", clock_time(23, 59, 59)},
        // Second 60 is kept as 59 with the leap-second flag.
        ParseCase{"23:59:60", clock_time(23, 59, 59, true)},
        ParseCase{"11:59:60 PM", clock_time(23, 59, 59, true)},
        // Whitespace before a number is skipped, and it is any Unicode
        // White_Space: tab, no-break space, em space, ideographic space.
        ParseCase{" 14:30", clock_time(14, 30, 0)}, ParseCase{"14: 30", clock_time(14, 30, 0)},
        ParseCase{"\t14:30", clock_time(14, 30, 0)},
        ParseCase{"\u00A014:\u300030", clock_time(14, 30, 0)},
        ParseCase{"2:30\u2003PM", clock_time(14, 30, 0)},
        ParseCase{"1: 2: 3 \n pm", clock_time(13, 2, 3)}));

class ParseTimeSpecRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(ParseTimeSpecRejects, WithTheTextQuoted) {
  Result<TimeSpec, std::string> parsed = parse_time_spec(GetParam());
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "Invalid input: '" + GetParam() +
                                "'. Use either minutes (e.g., '30') or time (e.g., '14:30', "
                                "'2:30 PM')");
}

INSTANTIATE_TEST_SUITE_P(NotMinutes, ParseTimeSpecRejects,
                         ::testing::Values("", "-30", "+", "++30", "30 ", " 30", "1,000", "30m",
                                           "1_000", "3 0", "18446744073709551616",
                                           "99999999999999999999999",
                                           // Digits of other scripts are not ASCII digits.
                                           "\u0663\u0660", "\uFF13\uFF10"));

INSTANTIATE_TEST_SUITE_P(NotClockTimes, ParseTimeSpecRejects,
                         ::testing::Values("0:30 AM", "13:00 PM", "24:00", "23:60", "12:30:61",
                                           "14 :30", "14:30 ", "14:30\n", "14.30", "123:45",
                                           "14:300", "2:30 P.M.", "2:30 P M", "2:30 p", "2:30 PMX",
                                           "14:30:", "14::30", ":30", "14:", "+14:30", "14:3 0",
                                           "\uFF11\uFF14:30",
                                           // U+200B is a format character, not whitespace.
                                           "\u200B14:30", "14:30 \u200BPM"));

constexpr std::uint32_t at(unsigned hour, unsigned minute, unsigned second) {
  return hour * 3600 + minute * 60 + second;
}

// A wall clock that reads the time of day it is told (with a fraction of a
// second), with no change of the clocks anywhere; counts its readings. The
// wait is the program's own search over that clock, so that "the same time
// waits a day" and "midnight is tomorrow" are its answers, not the fake's.
class FakeLocalClock {
 public:
  explicit FakeLocalClock(Result<std::uint32_t, std::string> reading,
                          std::chrono::nanoseconds fraction = {})
      : reading_(std::move(reading)), fraction_(fraction) {}

  AskWallClock ask() {
    return [this](const ClockTime& time) -> Result<WallClockWait, std::string> {
      ++reads;
      asked.push_back(time);
      if (!reading_) {
        return make_err(reading_.error());
      }
      // Some day in 2027, read as UTC.
      const std::int64_t now = 1'800'000'000 - 1'800'000'000 % 86400 + reading_.value();
      Result<std::chrono::nanoseconds, std::string> wait = wait_until_wall_time(
          now, fraction_.count(),
          WallTime{static_cast<std::uint8_t>(time.hour), static_cast<std::uint8_t>(time.minute),
                   static_cast<std::uint8_t>(time.second)},
          [](std::int64_t t) { return std::optional<std::int64_t>(t); });
      if (!wait) {
        return make_err(wait.error());
      }
      return WallClockWait{wait.value(), std::chrono::seconds(7)};
    };
  }
  int reads = 0;
  std::vector<ClockTime> asked;

 private:
  Result<std::uint32_t, std::string> reading_;
  std::chrono::nanoseconds fraction_;
};

struct ClockScheduleCase {
  std::uint32_t now;
  ClockTime target;
  std::uint64_t seconds;
  std::uint64_t minutes;
};

class ClockSchedule : public ::testing::TestWithParam<ClockScheduleCase> {};

TEST_P(ClockSchedule, WaitsUntilTheNextSuchTimeOfDay) {
  // Whatever the fraction of the current second, the whole seconds shown are
  // those between the two times of day; the exact wait keeps the fraction.
  for (const std::chrono::nanoseconds fraction :
       {std::chrono::nanoseconds(0), std::chrono::nanoseconds(999'999'999)}) {
    FakeLocalClock clock(GetParam().now, fraction);
    Result<Schedule, std::string> schedule = make_schedule(GetParam().target, clock.ask());
    ASSERT_TRUE(schedule.ok()) << schedule.error();
    EXPECT_EQ(schedule.value().duration_seconds, GetParam().seconds);
    EXPECT_EQ(schedule.value().duration_minutes(), GetParam().minutes);
    ASSERT_TRUE(schedule.value().target_time.has_value());
    EXPECT_TRUE(*schedule.value().target_time == GetParam().target);
    ASSERT_TRUE(schedule.value().wall_clock_wait.has_value());
    EXPECT_EQ(schedule.value().wall_clock_wait->length,
              std::chrono::seconds(GetParam().seconds) - fraction);
    EXPECT_EQ(schedule.value().wall_clock_wait->from, std::chrono::seconds(7));
    EXPECT_EQ(clock.reads, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TimesOfDay, ClockSchedule,
    ::testing::Values(ClockScheduleCase{at(10, 0, 0), clock_time(14, 30, 0), 16200, 270},
                      // The same time of day waits a whole day.
                      ClockScheduleCase{at(14, 30, 0), clock_time(14, 30, 0), 86400, 1440},
                      ClockScheduleCase{at(14, 30, 1), clock_time(14, 30, 0), 86399, 1439},
                      ClockScheduleCase{at(14, 29, 59), clock_time(14, 30, 0), 1, 0},
                      // Midnight is a clock time: tomorrow's, never "at once".
                      ClockScheduleCase{at(23, 59, 59), clock_time(0, 0, 0), 1, 0},
                      ClockScheduleCase{at(0, 0, 0), clock_time(0, 0, 0), 86400, 1440},
                      ClockScheduleCase{at(12, 0, 0), clock_time(12, 1, 30), 90, 1},
                      // 23:59:60 counts as 23:59:59.
                      ClockScheduleCase{at(0, 0, 0), clock_time(23, 59, 59, true), 86399, 1439},
                      ClockScheduleCase{at(23, 59, 59), clock_time(23, 59, 59, true), 86400,
                                        1440}));

TEST(ClockSchedule, PassesOnTheClocksError) {
  FakeLocalClock clock(make_err(std::string("No such local time")));
  Result<Schedule, std::string> schedule = make_schedule(clock_time(14, 30, 0), clock.ask());
  ASSERT_FALSE(schedule.ok());
  EXPECT_EQ(schedule.error(), "No such local time");
}

// A wait of nothing, or of days, is a clock gone wrong: refused rather than
// counted down.
TEST(ClockSchedule, RefusesAWaitNoWallClockGives) {
  for (const std::chrono::nanoseconds length :
       {std::chrono::nanoseconds(0), std::chrono::nanoseconds(-1),
        std::chrono::nanoseconds(std::chrono::days(3)) + std::chrono::nanoseconds(1)}) {
    const AskWallClock ask = [length](const ClockTime&) -> Result<WallClockWait, std::string> {
      return WallClockWait{length, {}};
    };
    Result<Schedule, std::string> schedule = make_schedule(clock_time(0, 0, 0), ask);
    ASSERT_FALSE(schedule.ok()) << length.count();
    EXPECT_EQ(schedule.error(), "No such local time");
  }
}

// Where the clocks change in the wait, the seconds shown are the real wait,
// and a fraction of a second counts as a whole one.
TEST(ClockSchedule, ShowsTheRealWaitInWholeSeconds) {
  const AskWallClock ask = [](const ClockTime&) -> Result<WallClockWait, std::string> {
    return WallClockWait{std::chrono::seconds(90) - std::chrono::milliseconds(300), {}};
  };
  Result<Schedule, std::string> schedule = make_schedule(clock_time(3, 0, 30), ask);
  ASSERT_TRUE(schedule.ok()) << schedule.error();
  EXPECT_EQ(schedule.value().duration_seconds, 90u);
  EXPECT_EQ(schedule.value().duration_minutes(), 1u);
}

struct MinuteScheduleCase {
  std::uint64_t minutes;
  std::uint64_t seconds;
};

class MinuteSchedule : public ::testing::TestWithParam<MinuteScheduleCase> {};

TEST_P(MinuteSchedule, IsSixtySecondsAMinuteCappedAtTheLongestWait) {
  FakeLocalClock clock(make_err(std::string("must not be read")));
  Result<Schedule, std::string> schedule = make_schedule(Minutes{GetParam().minutes}, clock.ask());
  ASSERT_TRUE(schedule.ok()) << schedule.error();
  EXPECT_EQ(schedule.value().duration_seconds, GetParam().seconds);
  EXPECT_FALSE(schedule.value().target_time.has_value());
  EXPECT_FALSE(schedule.value().wall_clock_wait.has_value());
  EXPECT_EQ(clock.reads, 0);
}

static_assert(kMaxDurationSeconds == 4611686018u);
constexpr std::uint64_t kLargestUncapped = kMaxDurationSeconds / 60;  // 76861433

INSTANTIATE_TEST_SUITE_P(
    Counts, MinuteSchedule,
    ::testing::Values(MinuteScheduleCase{0, 0}, MinuteScheduleCase{1, 60},
                      MinuteScheduleCase{30, 1800}, MinuteScheduleCase{1430, 85800},
                      MinuteScheduleCase{kLargestUncapped, kLargestUncapped * 60},
                      MinuteScheduleCase{kLargestUncapped + 1, kMaxDurationSeconds},
                      // The largest count whose seconds still fit in 64 bits.
                      MinuteScheduleCase{307445734561825860u, kMaxDurationSeconds},
                      // From here n * 60 would wrap around to small waits.
                      MinuteScheduleCase{307445734561825861u, kMaxDurationSeconds},
                      MinuteScheduleCase{kMaxU64 / 30, kMaxDurationSeconds},
                      MinuteScheduleCase{kMaxU64, kMaxDurationSeconds}));

}  // namespace
}  // namespace nocto
