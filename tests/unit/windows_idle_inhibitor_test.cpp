#include "os/windows_idle_inhibitor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console_fakes.hpp"
#include "countdown/countdown.hpp"
#include "fakes.hpp"

namespace nocto {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kHold = 0x80000001;     // ES_CONTINUOUS | ES_SYSTEM_REQUIRED
constexpr std::uint32_t kRelease = 0x80000000;  // ES_CONTINUOUS

// Records every SetThreadExecutionState call; fails while told to.
class FakeExecutionStateApi final : public win32::ExecutionStateApi {
 public:
  std::uint32_t set_thread_execution_state(std::uint32_t flags) override {
    calls.push_back(flags);
    return fail ? 0 : kRelease;
  }
  std::vector<std::uint32_t> calls;
  bool fail = false;
};

TEST(WindowsIdleInhibitor, SetsSystemRequiredAndClearsItOnce) {
  FakeExecutionStateApi api;
  {
    WindowsIdleInhibitor inhibitor(api);
    inhibitor.release();  // nothing held: no call
    ASSERT_TRUE(inhibitor.hold("Counting down to sleep in 5 minutes"));
    inhibitor.release();
    inhibitor.release();
    EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold, kRelease}));
    ASSERT_TRUE(inhibitor.hold("again"));
  }
  // Still held when it went away: cleared then.
  EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold, kRelease, kHold, kRelease}));
}

TEST(WindowsIdleInhibitor, FailureIsAReasonAndLeavesNothingToClear) {
  FakeExecutionStateApi api;
  api.fail = true;
  WindowsIdleInhibitor inhibitor(api);
  Status<std::string> held = inhibitor.hold("x");
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "SetThreadExecutionState failed");
  inhibitor.release();
  EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold}));
}

// A clock that asserts the execution state is held at every pause, and on the
// third pause sleeps through the end or takes a Ctrl+C, as the test asks.
class PacedClock final : public MonotonicClock {
 public:
  PacedClock(FakeExecutionStateApi& api, CountdownOutcome way, std::atomic<bool>& running)
      : api_(api), way_(way), running_(running) {}
  std::chrono::nanoseconds now() override { return inner_.now(); }
  std::chrono::nanoseconds awake_now() override { return inner_.awake_now(); }
  void sleep_for(std::chrono::nanoseconds d) override {
    EXPECT_EQ(api_.calls, (std::vector<std::uint32_t>{kHold}));
    inner_.sleep_for(d);
    if (++sleeps_ == 3) {
      if (way_ == CountdownOutcome::missed) {
        inner_.suspend(2h);
      } else if (way_ == CountdownOutcome::cancelled) {
        running_ = false;
      }
    }
  }

 private:
  testing::FakeClock inner_;
  FakeExecutionStateApi& api_;
  CountdownOutcome way_;
  std::atomic<bool>& running_;
  int sleeps_ = 0;
};

// A countdown on the Windows execution state: set when it starts and cleared
// before it returns, whichever way it ends.
class WindowsCountdownExecutionState : public ::testing::TestWithParam<CountdownOutcome> {};

TEST_P(WindowsCountdownExecutionState, IsSetAtTheStartAndClearedAtEveryWayOut) {
  testing::FakeOutput out;
  testing::FakeOutput err{true};
  testing::FakeConsoleApi term = testing::FakeConsoleApi::tty(80, 24);
  testing::FakeCursor cursor;
  testing::FakeEnvironment env{{"NO_COLOR", "1"}};
  StandardErrorColour colour{env, term};
  FakeExecutionStateApi api;
  WindowsIdleInhibitor inhibitor(api);
  std::atomic<bool> running{true};
  PacedClock clock(api, GetParam(), running);
  NoCountdownStatus status;
  CountdownConsole console{out, err, clock, term, cursor, colour, inhibitor, status};

  EXPECT_EQ(run_countdown(console, Schedule{60, std::nullopt}, PowerAction::sleep, true, running),
            GetParam());
  EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold, kRelease}));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WindowsCountdownExecutionState,
                         ::testing::Values(CountdownOutcome::completed, CountdownOutcome::cancelled,
                                           CountdownOutcome::missed));

}  // namespace
}  // namespace nocto
