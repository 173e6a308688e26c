#include "os/time/windows_performance_counter.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace nocto {
namespace {

using std::chrono::nanoseconds;

TEST(PerformanceCounter, ConvertsAtCommonFrequencies) {
  // 10 MHz, the usual frequency on Windows 10 and later.
  EXPECT_EQ(performance_counter_to_ns(15'000'001, 10'000'000), nanoseconds(1'500'000'100));
  // A TSC-like frequency that does not divide 10^9.
  EXPECT_EQ(performance_counter_to_ns(3'000'000'000, 2'999'999'999), nanoseconds(1'000'000'000));
  EXPECT_EQ(performance_counter_to_ns(0, 10'000'000), nanoseconds(0));
}

TEST(PerformanceCounter, DoesNotOverflowAfterLongUptime) {
  // A year of uptime at 10 MHz: ticks * 10^9 alone would overflow.
  const std::int64_t year_ticks = 365LL * 86400 * 10'000'000;
  EXPECT_EQ(performance_counter_to_ns(year_ticks, 10'000'000),
            nanoseconds(365LL * 86400 * 1'000'000'000));
  // The largest reading that still fits in nanoseconds.
  const std::int64_t max_ticks = std::numeric_limits<std::int64_t>::max() / 100;
  EXPECT_EQ(performance_counter_to_ns(max_ticks, 10'000'000).count(), max_ticks * 100);
}

}  // namespace
}  // namespace nocto
