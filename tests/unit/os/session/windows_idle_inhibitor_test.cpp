#include "os/session/windows_idle_inhibitor.hpp"

#include "base/utf16.hpp"
#include "console_fakes.hpp"
#include "countdown/countdown.hpp"
#include "countdown/keep_awake.hpp"
#include "fakes.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace nocto {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kHold = 0x80000001;     // ES_CONTINUOUS | ES_SYSTEM_REQUIRED
constexpr std::uint32_t kRelease = 0x80000000;  // ES_CONTINUOUS

// Records every SetThreadExecutionState call and the thread that made it;
// fails while told to. The execution state is each thread's own, as in
// Windows: a continuous state set on one thread is cleared only by that
// thread. Power requests are refused unless the test allows them, and
// recorded apart.
class FakeExecutionStateApi final : public win32::ExecutionStateApi {
 public:
  std::uint32_t set_thread_execution_state(std::uint32_t flags) override {
    calls.push_back(flags);
    threads.push_back(std::this_thread::get_id());
    if (fail) {
      return 0;
    }
    std::uint32_t& state = states_[std::this_thread::get_id()];
    const std::uint32_t previous = state == 0 ? kRelease : state;
    // Without ES_CONTINUOUS the call only resets the idle timer once.
    if ((flags & kRelease) != 0) {
      state = flags;
    }
    return previous;
  }
  // Whether any thread's state still keeps the system from idle sleep.
  bool system_required_anywhere() const {
    return std::any_of(states_.begin(), states_.end(),
                       [](const auto& entry) { return (entry.second & kHold) == kHold; });
  }
  std::uintptr_t create_power_request(const std::u16string& reason) override {
    requests.push_back("create " + utf16_to_utf8_replacing_surrogates(reason));
    return requests_allowed ? 42 : 0;
  }
  bool set_system_required(std::uintptr_t request) override {
    requests.push_back("set " + std::to_string(request));
    return set_allowed;
  }
  void clear_system_required(std::uintptr_t request) override {
    requests.push_back("clear " + std::to_string(request));
  }
  void close_power_request(std::uintptr_t request) override {
    requests.push_back("close " + std::to_string(request));
  }
  std::vector<std::uint32_t> calls;
  // The thread of each call, in the order of calls.
  std::vector<std::thread::id> threads;
  std::vector<std::string> requests;
  bool fail = false;
  bool requests_allowed = false;
  bool set_allowed = true;

 private:
  std::map<std::thread::id, std::uint32_t> states_;
};

// A power request that says why, and nothing of the execution state; the
// request is cleared and closed when let go.
TEST(WindowsIdleInhibitor, TakesAPowerRequestThatSaysWhy) {
  FakeExecutionStateApi api;
  api.requests_allowed = true;
  {
    WindowsIdleInhibitor inhibitor(api);
    ASSERT_TRUE(inhibitor.hold("Counting down to shutdown at 14:30:00"));
    EXPECT_EQ(api.requests,
              (std::vector<std::string>{"create Counting down to shutdown at 14:30:00", "set 42"}));
    inhibitor.release();
    inhibitor.release();
    EXPECT_EQ(api.requests,
              (std::vector<std::string>{"create Counting down to shutdown at 14:30:00", "set 42",
                                        "clear 42", "close 42"}));
    ASSERT_TRUE(inhibitor.hold("again"));
  }
  EXPECT_EQ(api.requests.back(), "close 42");
  EXPECT_TRUE(api.calls.empty());
}

// A request that cannot be set is closed, and the execution state stands in.
TEST(WindowsIdleInhibitor, FallsBackToTheExecutionStateWhenTheRequestIsRefused) {
  FakeExecutionStateApi api;
  api.requests_allowed = true;
  api.set_allowed = false;
  WindowsIdleInhibitor inhibitor(api);
  ASSERT_TRUE(inhibitor.hold("x"));
  EXPECT_EQ(api.requests, (std::vector<std::string>{"create x", "set 42", "close 42"}));
  EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold}));
  inhibitor.release();
  EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold, kRelease}));
}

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
    EXPECT_TRUE(api.system_required_anywhere());
  }
  // Still held when it went away: cleared then.
  EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold, kRelease, kHold, kRelease}));
  EXPECT_FALSE(api.system_required_anywhere());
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
  Result<std::chrono::nanoseconds, std::string> read_awake() override {
    return inner_.read_awake();
  }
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

// A countdown held awake on the Windows execution state: set when the hold
// starts, kept through the whole countdown, and cleared once the hold is
// gone, whichever way the countdown ended. Set away from the countdown's
// thread, and cleared on the thread that set it, which the execution state
// is tied to: a clear from any other thread would leave it set.
class WindowsCountdownExecutionState : public ::testing::TestWithParam<CountdownOutcome> {};

TEST_P(WindowsCountdownExecutionState, IsSetAtTheStartAndClearedAtEveryWayOut) {
  testing::FakeOutput out;
  testing::FakeOutput err{true};
  testing::FakeConsoleApi term = testing::FakeConsoleApi::tty(80, 24);
  testing::FakeCursor cursor;
  testing::FakeEnvironment env{{"NO_COLOR", "1"}};
  StandardErrorColour colour{env, term};
  NoCountdownStatus status;
  FakeExecutionStateApi api;
  WindowsIdleInhibitor inhibitor(api);
  std::atomic<bool> running{true};
  PacedClock clock(api, GetParam(), running);
  CountdownConsole console{out, err, clock, term, cursor, colour, status};
  {
    KeepAwake awake(term, inhibitor, "Counting down to sleep in 1 minute");
    awake.wait_for_call();
    EXPECT_EQ(run_countdown(console, Schedule{60, std::nullopt}, true, running, &awake).outcome,
              GetParam());
    EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold}));
    EXPECT_TRUE(api.system_required_anywhere());
  }
  EXPECT_EQ(api.calls, (std::vector<std::uint32_t>{kHold, kRelease}));
  ASSERT_EQ(api.threads.size(), 2u);
  EXPECT_NE(api.threads[0], std::this_thread::get_id());
  EXPECT_EQ(api.threads[1], api.threads[0]);
  EXPECT_FALSE(api.system_required_anywhere());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WindowsCountdownExecutionState,
                         ::testing::Values(CountdownOutcome::completed, CountdownOutcome::cancelled,
                                           CountdownOutcome::missed));

}  // namespace
}  // namespace nocto
