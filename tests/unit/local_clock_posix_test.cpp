#include "os/local_clock_posix.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace nocto {
namespace {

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

TEST(PosixLocalClock, IsTheLocalTimeOfDayOfTheWholeSeconds) {
  FakeTimeCalls calls;
  calls.reading = {1'800'000'000, 999'999'999};
  calls.local = broken_down(13, 45, 7);
  Result<std::uint32_t, std::string> now = posix_seconds_since_midnight(calls);
  ASSERT_TRUE(now.ok()) << now.error();
  EXPECT_EQ(now.value(), 13u * 3600 + 45 * 60 + 7);
  EXPECT_EQ(calls.converted, std::time_t{1'800'000'000});
}

// A time zone that counts leap seconds shows the inserted one as second 60.
TEST(PosixLocalClock, LeapSecondIsTheLastSecondOfTheDay) {
  FakeTimeCalls calls;
  calls.reading = {1'800'000'000, 0};
  calls.local = broken_down(23, 59, 60);
  Result<std::uint32_t, std::string> now = posix_seconds_since_midnight(calls);
  ASSERT_TRUE(now.ok()) << now.error();
  EXPECT_EQ(now.value(), 86399u);
}

TEST(PosixLocalClock, BeforeTheEpochIsFatal) {
  FakeTimeCalls calls;
  calls.reading = {-1, 500'000'000};
  calls.local = broken_down(12, 0, 0);
  Result<std::uint32_t, std::string> now = posix_seconds_since_midnight(calls);
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error(), "system time before Unix epoch");
  EXPECT_FALSE(calls.converted.has_value());
}

TEST(PosixLocalClock, TheEpochItselfIsFine) {
  FakeTimeCalls calls;
  calls.local = broken_down(0, 0, 0);
  EXPECT_TRUE(posix_seconds_since_midnight(calls).ok());
}

TEST(PosixLocalClock, FailedConversionIsNoSuchLocalTime) {
  FakeTimeCalls calls;
  calls.reading = {1'800'000'000, 0};
  Result<std::uint32_t, std::string> now = posix_seconds_since_midnight(calls);
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error(), "No such local time");
}

TEST(PosixLocalClock, ImpossibleConversionIsNoSuchLocalTime) {
  FakeTimeCalls calls;
  calls.reading = {1'800'000'000, 0};
  calls.local = broken_down(24, 0, 0);
  Result<std::uint32_t, std::string> now = posix_seconds_since_midnight(calls);
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error(), "No such local time");
}

TEST(PosixLocalClock, FailedClockReadingIsReported) {
  FakeTimeCalls calls;
  calls.realtime_error = EINVAL;
  Result<std::uint32_t, std::string> now = posix_seconds_since_midnight(calls);
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error().rfind("Could not read the system clock: ", 0), 0u) << now.error();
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
  std::time_t utc;
  std::uint32_t expected;
};

class PosixSystemConversion : public ::testing::TestWithParam<SystemConversionCase> {};

// The C library's rules, given as a POSIX TZ string so that no time-zone
// database is needed: UTC-5, daylight time UTC-4 from the second Sunday of
// March 02:00 to the first Sunday of November 02:00.
TEST_P(PosixSystemConversion, FollowsTheTimeZoneRules) {
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  FakeTimeCalls calls;
  calls.use_system_conversion = true;
  calls.reading = {GetParam().utc, 0};
  Result<std::uint32_t, std::string> now = posix_seconds_since_midnight(calls);
  ASSERT_TRUE(now.ok()) << now.error();
  EXPECT_EQ(now.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(UsEastern, PosixSystemConversion,
                         ::testing::Values(
                             // 2026-01-15 17:00:00 UTC is noon, standard time.
                             SystemConversionCase{1'768'496'400, 12 * 3600},
                             // 2026-03-08 06:59:59 UTC is 01:59:59, the next second 03:00:00.
                             SystemConversionCase{1'772'953'199, 1 * 3600 + 59 * 60 + 59},
                             SystemConversionCase{1'772'953'200, 3 * 3600},
                             // The epoch is 19:00 on the last day of 1969.
                             SystemConversionCase{0, 19 * 3600}));

}  // namespace
}  // namespace nocto
