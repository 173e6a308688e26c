#include "countdown/keep_awake.hpp"

#include "console_fakes.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::FakeConsoleApi;
using testing::FakeIdleInhibitor;

// The classic console's default input mode: QuickEdit and the extended-flags
// flag among others.
constexpr std::uint32_t kDefaultInputMode = 0x01F7;
const std::string kQuickEditOff = "set_console_mode 0 " + std::to_string(0x01B7);
const std::string kInputModeBack = "set_console_mode 0 " + std::to_string(kDefaultInputMode);

// The calls made on standard input, in order.
std::vector<std::string> input_calls(const FakeConsoleApi& term) {
  std::vector<std::string> calls;
  for (const std::string& call : term.calls) {
    if (call.starts_with("set_console_mode 0 ")) {
      calls.push_back(call);
    }
  }
  return calls;
}

// The hold was asked for away from the countdown's thread, and given back
// on the thread that asked for it, to which some systems tie it.
void expect_held_and_given_back_on_one_worker(const FakeIdleInhibitor& inhibitor) {
  const std::vector<std::thread::id> threads = inhibitor.threads();
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_EQ(threads[1], threads[0]) << "given back on another thread than the one that held";
}

TEST(KeepAwake, HoldsOffIdleSleepAndPausesQuickEditUntilItIsGone) {
  FakeConsoleApi term = FakeConsoleApi::tty(80, 24);
  term.modes[StdHandle::input] = kDefaultInputMode;
  FakeIdleInhibitor inhibitor;
  {
    KeepAwake awake(term, inhibitor, "Counting down to lock at 14:30:00");
    awake.wait_for_call();
    EXPECT_TRUE(inhibitor.held);
    EXPECT_EQ(awake.take_failure(0ns), std::nullopt);
    EXPECT_EQ(term.modes[StdHandle::input], 0x01B7u);
    EXPECT_EQ(inhibitor.calls(),
              (std::vector<std::string>{"hold Counting down to lock at 14:30:00"}));
  }
  EXPECT_FALSE(inhibitor.held);
  EXPECT_EQ(inhibitor.calls(),
            (std::vector<std::string>{"hold Counting down to lock at 14:30:00", "release"}));
  expect_held_and_given_back_on_one_worker(inhibitor);
  EXPECT_EQ(input_calls(term), (std::vector<std::string>{kQuickEditOff, kInputModeBack}));
  EXPECT_EQ(term.modes[StdHandle::input], kDefaultInputMode);
}

TEST(KeepAwake, AFailedHoldIsToldOnceAndNothingIsGivenBack) {
  FakeConsoleApi term = FakeConsoleApi::tty(80, 24);
  FakeIdleInhibitor inhibitor;
  inhibitor.hold_error = "Access denied (org.freedesktop.DBus.Error.AccessDenied)";
  {
    KeepAwake awake(term, inhibitor, "why");
    EXPECT_EQ(awake.take_failure(1h), inhibitor.hold_error);
    EXPECT_EQ(awake.take_failure(1h), std::nullopt);
  }
  EXPECT_EQ(inhibitor.calls(), (std::vector<std::string>{"hold why"}));
}

// A bus that does not answer holds up neither the countdown nor the end of
// the run; the hold is given back as soon as the answer comes.
TEST(KeepAwake, ASilentBusIsNotWaitedFor) {
  FakeConsoleApi term = FakeConsoleApi::tty(80, 24);
  FakeIdleInhibitor inhibitor;
  inhibitor.go_silent();
  // Until the call count reaches n, or a minute has gone by (a fault, not a
  // slow machine).
  const auto wait_for_calls = [&inhibitor](std::size_t n) {
    const auto give_up = std::chrono::steady_clock::now() + 1min;
    while (inhibitor.calls().size() < n && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
  };
  {
    KeepAwake awake(term, inhibitor, "why");
    EXPECT_EQ(awake.take_failure(0ns), std::nullopt);
    // The call is under way (a hold given up before its call began would
    // never make it) when the countdown ends.
    wait_for_calls(1);
  }
  inhibitor.answer();
  wait_for_calls(2);
  EXPECT_EQ(inhibitor.calls(), (std::vector<std::string>{"hold why", "release"}));
  expect_held_and_given_back_on_one_worker(inhibitor);
  EXPECT_FALSE(inhibitor.held);
}

struct InputModeCase {
  const char* name;
  std::optional<std::uint32_t> mode;
  bool set_succeeds;
  std::vector<std::string> calls;
};

class KeepAwakeInputMode : public ::testing::TestWithParam<InputModeCase> {};

TEST_P(KeepAwakeInputMode, IsLeftAloneUnlessQuickEditCanBeTurnedOff) {
  const InputModeCase& c = GetParam();
  FakeConsoleApi term = FakeConsoleApi::tty(80, 24);
  if (c.mode) {
    term.modes[StdHandle::input] = *c.mode;
  } else {
    term.modes.erase(StdHandle::input);
  }
  term.set_mode_succeeds = c.set_succeeds;
  FakeIdleInhibitor inhibitor;
  {
    KeepAwake awake(term, inhibitor, "why");
    awake.wait_for_call();
  }
  EXPECT_EQ(input_calls(term), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepAwakeInputMode,
                         ::testing::Values(
                             // Standard input redirected: no console to change.
                             InputModeCase{"not_a_console", std::nullopt, true, {}},
                             InputModeCase{"quick_edit_already_off", 0x01B7, true, {}},
                             // A mode that could not be changed is not "put back".
                             InputModeCase{"refused", kDefaultInputMode, false, {kQuickEditOff}},
                             // QuickEdit returns only with the extended-flags flag, so it is given
                             // on the way back even when the mode read did not show it.
                             InputModeCase{"without_extended_flags",
                                           0x0067,
                                           true,
                                           {"set_console_mode 0 " + std::to_string(0x00A7),
                                            "set_console_mode 0 " + std::to_string(0x00E7)}}),
                         [](const ::testing::TestParamInfo<InputModeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace nocto
