/*
 * Checks the arithmetic that turns durations into what Windows waits take: timer due times in
 * units of 100 ns, and timeouts in milliseconds. Fractions round up throughout, so that a wait
 * does not end before its time. The last test ties the number of awaited processes to the slots of
 * a single wait.
 */
#include "os/endpoint/windows_wait_timing.hpp"

#include "os/process/windows_wait_slots.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace nocto {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// A negative due time counts from now. Durations of zero or less still give -1, the shortest
// relative wait, and 101 ns needs a second unit.
TEST(RelativeDueTime, NeverEarlyAndNeverNow) {
  EXPECT_EQ(relative_due_time(nanoseconds(-5)), -1);
  EXPECT_EQ(relative_due_time(nanoseconds(0)), -1);
  EXPECT_EQ(relative_due_time(nanoseconds(1)), -1);
  EXPECT_EQ(relative_due_time(nanoseconds(100)), -1);
  EXPECT_EQ(relative_due_time(nanoseconds(101)), -2);
  EXPECT_EQ(relative_due_time(milliseconds(500)), -5'000'000);
  // A postponement by a year and more.
  EXPECT_EQ(relative_due_time(seconds(400LL * 86400)), -400LL * 86400 * 10'000'000);
}

TEST(AbsoluteDueTime, RoundsUpAndStopsAtTheEndOfTheCount) {
  constexpr std::int64_t kNow = 133'000'000'000'000'000;
  EXPECT_EQ(absolute_due_time(kNow, nanoseconds(0)), kNow);
  EXPECT_EQ(absolute_due_time(kNow, nanoseconds(1)), kNow + 1);
  EXPECT_EQ(absolute_due_time(kNow, nanoseconds(250)), kNow + 3);
  EXPECT_EQ(absolute_due_time(kNow, seconds(2)), kNow + 20'000'000);
  // Near the end of the 64-bit count the sum stops at the largest value; overflowing would turn it
  // negative, which a timer reads as relative.
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(absolute_due_time(kLast - 5, seconds(1)), kLast);
  EXPECT_EQ(absolute_due_time(kNow, nanoseconds::max()),
            kNow + nanoseconds::max().count() / 100 + 1);
}

// No client means no timeout, a deadline already past means 0, and a distant one is cut to 60,000
// ms.
TEST(ClientWaitMilliseconds, UntilTheEarliestClientRoundedUpAndBounded) {
  const nanoseconds now = seconds(1000);
  EXPECT_EQ(client_wait_milliseconds(std::nullopt, now), kWaitForever);
  EXPECT_EQ(client_wait_milliseconds(now - seconds(1), now), 0u);
  EXPECT_EQ(client_wait_milliseconds(now, now), 0u);
  EXPECT_EQ(client_wait_milliseconds(now + nanoseconds(1), now), 1u);
  EXPECT_EQ(client_wait_milliseconds(now + std::chrono::microseconds(1500), now), 2u);
  EXPECT_EQ(client_wait_milliseconds(now + seconds(2), now), 2000u);
  EXPECT_EQ(client_wait_milliseconds(now + std::chrono::hours(2), now), 60'000u);
}

TEST(WindowsWaitSlots, TheProcessesAndTheWaitsOwnHandlesFitInOneWait) {
  // Windows waits on at most 64 handles at once, so a slot added on one side must be taken from
  // the other.
  EXPECT_EQ(kWindowsAwaitedCapacity + kCountdownWaitOwnSlots, kWindowsWaitSlots);
  EXPECT_EQ(kWindowsWaitSlots, 64u);
}

}  // namespace
}  // namespace nocto
