#include "countdown/countdown.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "console_fakes.hpp"
#include "fakes.hpp"

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::FakeConsoleApi;
using testing::FakeCursor;
using testing::FakeEnvironment;
using testing::FakeIdleInhibitor;
using testing::FakeOutput;

struct MessageCase {
  std::uint64_t seconds;
  std::optional<ClockTime> target;
  bool ascii;
  std::string expected;
};

class CountdownMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CountdownMessage, Forms) {
  EXPECT_EQ(countdown_message(GetParam().seconds, GetParam().target, GetParam().ascii),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountdownMessage,
    ::testing::Values(MessageCase{299, std::nullopt, false, "\u23F1\uFE0F  4:59 remaining  "},
                      MessageCase{299, std::nullopt, true, "  4:59 remaining  "},
                      MessageCase{5, std::nullopt, true, "  0:05 remaining  "},
                      MessageCase{7499, std::nullopt, true, "  124:59 remaining  "},
                      MessageCase{600, std::nullopt, true, "  10:00 remaining  "},
                      MessageCase{599, std::nullopt, true, "  9:59 remaining  "},
                      MessageCase{3599, ClockTime{14, 30, 0, false}, false,
                                  "\u23F1\uFE0F  59:59 until 14:30:00  "},
                      MessageCase{61, ClockTime{7, 5, 9, false}, true, "  1:01 until 07:05:09  "},
                      MessageCase{std::numeric_limits<std::uint64_t>::max(), std::nullopt, true,
                                  "  307445734561825860:15 remaining  "}));

TEST(CountdownDeadline, AddsOrSaturates) {
  EXPECT_EQ(countdown_deadline(5s, 300), 305s);
  EXPECT_EQ(countdown_deadline(-5s, 3), -2s);
  const auto max = std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(countdown_deadline(1000s, std::numeric_limits<std::uint64_t>::max()), max);
  EXPECT_EQ(countdown_deadline(max - 1s, 2), max);
  EXPECT_LT(countdown_deadline(1000s, kMaxDurationSeconds), max);
}

TEST(CursorVisibility, KeepsTheSizeAndReportsErrors) {
  FakeCursor cursor;
  cursor.info = {42, true};
  ASSERT_TRUE(set_cursor_visible(cursor, false));
  ASSERT_EQ(cursor.calls.size(), 1u);
  EXPECT_EQ(cursor.calls[0].size, 42u);
  EXPECT_FALSE(cursor.calls[0].visible);

  cursor.get_error = "The handle is invalid. (0x80070006)";
  Status<std::string> failed = set_cursor_visible(cursor, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The handle is invalid. (0x80070006)");
  EXPECT_EQ(cursor.calls.size(), 1u);  // no set without a successful get
}

// A clock that moves a microsecond at every reading (time passes between
// reading the start and the first step), by the pause when slept on, plus an
// optional extra cost per step; it calls a hook at every sleep, which may
// suspend the machine.
class StepClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() override {
    now_ += 1us;
    return now_;
  }
  std::chrono::nanoseconds awake_now() override { return now_ - asleep_; }
  void suspend(std::chrono::nanoseconds d) {
    now_ += d;
    asleep_ += d;
  }
  void sleep_for(std::chrono::nanoseconds d) override {
    ++sleeps;
    now_ += d + extra_per_sleep;
    if (on_sleep) {
      on_sleep(sleeps);
    }
  }
  std::chrono::nanoseconds now_{std::chrono::seconds(5000)};
  std::chrono::nanoseconds asleep_{0};
  std::chrono::nanoseconds extra_per_sleep{0};
  int sleeps = 0;
  std::function<void(int)> on_sleep;
};

// Pulls the message of every frame drawn on an 80-column ASCII line.
std::vector<std::string> messages(const std::string& err) {
  std::vector<std::string> out;
  static const std::regex frame(R"(\] ( *\d+:\d\d (remaining|until \d\d:\d\d:\d\d)  ))");
  for (std::sregex_iterator it(err.begin(), err.end(), frame), end; it != end; ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

class CountdownLoop : public ::testing::Test {
 protected:
  // True when completed, false when cancelled.
  bool run(std::uint64_t seconds, bool ascii = true,
           std::optional<ClockTime> target = std::nullopt) {
    const CountdownOutcome outcome = run_outcome(seconds, ascii, target);
    EXPECT_NE(outcome, CountdownOutcome::missed);
    return outcome == CountdownOutcome::completed;
  }
  CountdownOutcome run_outcome(std::uint64_t seconds, bool ascii = true,
                               std::optional<ClockTime> target = std::nullopt) {
    CountdownConsole console{out, err, clock, term, cursor, colour, inhibitor, status};
    return run_countdown(console, Schedule{seconds, target}, PowerAction::lock, ascii, running);
  }

  FakeOutput out;
  FakeOutput err{true};
  StepClock clock;
  FakeConsoleApi term = FakeConsoleApi::tty(80, 24);
  FakeCursor cursor;
  FakeEnvironment env{{"NO_COLOR", "1"}};
  StandardErrorColour colour{env, term};
  FakeIdleInhibitor inhibitor;
  testing::RecordingCountdownStatus status;
  std::atomic<bool> running{true};
};

TEST_F(CountdownLoop, FiveMinutesShowFourFiftyNineFirstAndOneSecondLast) {
  EXPECT_TRUE(run(300));
  const std::vector<std::string> m = messages(err.text());
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.front(), "  4:59 remaining  ");
  EXPECT_EQ(m.back(), "  0:01 remaining  ");
  EXPECT_EQ(err.text().find("5:00"), std::string::npos);
  EXPECT_EQ(err.text().find("0:00"), std::string::npos);
  // Steps every 500 ms; the loop ends as soon as less than a second is left.
  EXPECT_EQ(clock.sleeps, 598);
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
  // The line ends blanked, and the cursor was hidden, then shown.
  EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
  ASSERT_EQ(cursor.calls.size(), 2u);
  EXPECT_FALSE(cursor.calls[0].visible);
  EXPECT_TRUE(cursor.calls[1].visible);
}

// The status hears of every step, with the time left to the end instant, and
// once of the end. The last update is the step that finds less than a second
// left.
TEST_F(CountdownLoop, TellsTheStatusTheTimeLeftAtEveryStep) {
  clock.on_sleep = [this](int) { EXPECT_EQ(status.ends, 0); };
  EXPECT_TRUE(run(5));
  EXPECT_EQ(status.begins, 1);
  EXPECT_EQ(status.total, 5s);
  EXPECT_EQ(status.ends, 1);
  ASSERT_EQ(status.updates.size(), static_cast<std::size_t>(clock.sleeps + 1));
  EXPECT_GT(status.updates.front(), 4900ms);
  EXPECT_LE(status.updates.front(), 5s);
  for (std::size_t i = 1; i < status.updates.size(); ++i) {
    EXPECT_LT(status.updates[i], status.updates[i - 1]);
  }
  EXPECT_LT(status.updates.back(), 1s);
}

TEST_F(CountdownLoop, FirstStepDrawsTheEmptyMessageThenTheMessage) {
  clock.on_sleep = [this](int) { running = false; };
  EXPECT_FALSE(run(300));
  const std::string text = err.text();
  // 80 columns, empty message: 75 cells; position 1 of 300 gives only a head.
  // ASCII mode, so the spinner too is ASCII: its frame of step 1.
  const std::string first = "/ [>" + std::string(74, '-') + "] ";
  EXPECT_EQ(text.substr(0, first.size()), first);
  const std::string second = "\r\x1b[2K/ [>" + std::string(56, '-') + "]   4:59 remaining  ";
  EXPECT_EQ(text.substr(first.size(), second.size()), second);
  EXPECT_EQ(text.substr(first.size() + second.size()), "\r\x1b[2K");
}

TEST_F(CountdownLoop, OneSecondDrawsNothingAndCompletes) {
  EXPECT_TRUE(run(1));
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(clock.sleeps, 0);
  EXPECT_EQ(cursor.calls.size(), 2u);
}

TEST_F(CountdownLoop, ClearedFlagEndsTheLoopAtTheNextStep) {
  clock.on_sleep = [this](int n) {
    if (n == 3) {
      running = false;
    }
  };
  EXPECT_FALSE(run(300));
  EXPECT_EQ(clock.sleeps, 3);
  EXPECT_EQ(messages(err.text()).back(), "  4:58 remaining  ");
  EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
  EXPECT_TRUE(cursor.calls.back().visible);
  EXPECT_EQ(status.ends, 1);
  EXPECT_EQ(status.updates.size(), 3u);
}

// On 6 columns each frame wraps onto several rows. A countdown that runs out
// clears them all, from the first row down; after a cancel whose message went
// to the same screen the message sits below them, and only the cursor's row
// (under the message) is cleared. With standard output elsewhere (a file, or
// another terminal: what counts is the screen, not whether standard output is
// a terminal) the cursor is still on the line, and all of it is cleared.
TEST_F(CountdownLoop, ACancelOnANarrowTerminalLeavesTheRowsAboveTheCursor) {
  struct Case {
    const char* what;
    bool cancel;
    bool out_is_terminal;
    bool same_screen;
    bool all_rows;
  };
  const Case cases[] = {{"completed", false, true, true, true},
                        {"cancelled", true, true, true, false},
                        {"cancelled, output redirected", true, false, false, true},
                        {"cancelled, output on another terminal", true, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    err.clear();
    running = true;
    clock.sleeps = 0;
    term = FakeConsoleApi::tty(6, 24);
    term.same_screen_answer = c.same_screen;
    clock.on_sleep = [this, &c](int n) {
      if (c.cancel && n == 2) {
        running = false;
      }
    };
    FakeOutput screen_out(c.out_is_terminal);
    CountdownConsole console{screen_out, err, clock, term, cursor, colour, inhibitor, status};
    EXPECT_EQ(run_countdown(console, Schedule{3, std::nullopt}, PowerAction::lock, true, running),
              c.cancel ? CountdownOutcome::cancelled : CountdownOutcome::completed);
    const std::string text = err.text();
    const std::string clearing = text.substr(text.rfind("remaining"));
    if (c.all_rows) {
      EXPECT_NE(clearing.find("A\r\x1b[2K\x1b[1B\r\x1b[2K"), std::string::npos) << clearing;
    } else {
      EXPECT_EQ(clearing.substr(clearing.find('\r')), "\r\x1b[2K");
    }
  }
}

TEST_F(CountdownLoop, AlreadyCancelledShowsNoFrame) {
  running = false;
  EXPECT_FALSE(run(300));
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(cursor.calls.size(), 2u);
}

TEST_F(CountdownLoop, SlowStepsDoNotStretchTheWait) {
  // Each step costs 300 ms of drawing on top of its pause.
  clock.extra_per_sleep = 300ms;
  const auto start = clock.now();
  EXPECT_TRUE(run(60));
  EXPECT_LE(clock.now() - start, 60s);
  EXPECT_GT(clock.now() - start, 59s);
  const std::vector<std::string> m = messages(err.text());
  EXPECT_EQ(m.front(), "  0:59 remaining  ");
  EXPECT_EQ(m.back(), "  0:01 remaining  ");
}

TEST_F(CountdownLoop, ClockFormAndEmojiMessage) {
  clock.on_sleep = [this](int) { running = false; };
  EXPECT_FALSE(run(5400, false, ClockTime{14, 30, 0, false}));
  EXPECT_NE(err.text().find("] \u23F1\uFE0F  89:59 until 14:30:00  "), std::string::npos);
  // Block characters, and the emoji's two columns keep the line at 80.
  EXPECT_NE(err.text().find("[\u258E\u258F"), std::string::npos);
}

TEST_F(CountdownLoop, CursorWarningsAndTheCountdownGoesOn) {
  cursor.get_error = "standard output is not a terminal (Inappropriate ioctl for device)";
  clock.on_sleep = [this](int) { running = false; };
  EXPECT_FALSE(run(300));
  const std::string text = err.text();
  const std::string hide =
      "Warning: Could not hide cursor: standard output is not a terminal (Inappropriate ioctl "
      "for device)\n";
  const std::string restore =
      "Warning: Could not restore cursor: standard output is not a terminal (Inappropriate "
      "ioctl for device)\n";
  EXPECT_EQ(text.substr(0, hide.size()), hide);
  EXPECT_TRUE(text.ends_with("\r\x1b[2K" + restore));
  EXPECT_NE(text.find("4:59 remaining"), std::string::npos);
}

TEST_F(CountdownLoop, StandardErrorThatIsNotATerminalGetsNothing) {
  term.modes.erase(StdHandle::error);
  EXPECT_TRUE(run(120));
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
  EXPECT_EQ(clock.sleeps, 238);
}

// No line, no cursor to hide: under a scheduler, with nothing on a terminal,
// the cursor is not touched and no warning about it is written.
TEST_F(CountdownLoop, WithoutALineTheCursorIsLeftAlone) {
  for (const bool output_is_console : {false, true}) {
    SCOPED_TRACE(output_is_console ? "output on the console" : "nothing on a console");
    term = FakeConsoleApi{};
    if (output_is_console) {
      term.modes[StdHandle::output] = 0x3;
    }
    cursor.calls.clear();
    cursor.get_error.reset();
    EXPECT_TRUE(run(3));
    EXPECT_TRUE(cursor.calls.empty());
    // A cursor that could not be reached is not even asked.
    cursor.get_error = "The handle is invalid. (0x80070006)";
    err.clear();
    EXPECT_TRUE(run(3));
    EXPECT_EQ(err.text(), "");
  }
}

TEST_F(CountdownLoop, LargestDurationsCountWithoutOverflow) {
  clock.on_sleep = [this](int) { running = false; };
  EXPECT_FALSE(run(kMaxDurationSeconds));
  const std::uint64_t left = kMaxDurationSeconds - 1;
  EXPECT_NE(err.text().find("  " + std::to_string(left / 60) + ":" + std::to_string(left % 60)),
            std::string::npos);
  // A duration beyond what the clock can reach is held at its end.
  err.clear();
  running = true;
  EXPECT_FALSE(run(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_NE(err.text().find(" remaining  "), std::string::npos);
}

struct HoldReasonCase {
  Schedule schedule;
  PowerAction action;
  std::string expected;
};

class IdleHoldReason : public ::testing::TestWithParam<HoldReasonCase> {};

TEST_P(IdleHoldReason, NamesTheActionAndTheTime) {
  EXPECT_EQ(idle_hold_reason(GetParam().schedule, GetParam().action), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleHoldReason,
    ::testing::Values(HoldReasonCase{Schedule{5400, std::nullopt}, PowerAction::shutdown,
                                     "Counting down to shutdown in 90 minutes"},
                      HoldReasonCase{Schedule{60, std::nullopt}, PowerAction::hibernate,
                                     "Counting down to hibernate in 1 minute"},
                      HoldReasonCase{Schedule{16200, ClockTime{14, 30, 0, false}},
                                     PowerAction::shutdown,
                                     "Counting down to shutdown at 14:30:00"},
                      HoldReasonCase{Schedule{1, ClockTime{7, 5, 9, false}}, PowerAction::lock,
                                     "Counting down to lock at 07:05:09"}));

// Readings of (total, awake): the machine slept for the part of the interval
// that the awake clock did not count.
struct SleepCase {
  const char* name;
  ClockReading before;
  ClockReading after;
  std::chrono::nanoseconds end;
  bool expected;
};

class SleptThroughEnd : public ::testing::TestWithParam<SleepCase> {};

TEST_P(SleptThroughEnd, Decides) {
  EXPECT_EQ(slept_through_end(GetParam().before, GetParam().after, GetParam().end),
            GetParam().expected)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SleptThroughEnd,
    ::testing::Values(
        SleepCase{
            "awake step past the end", {199s, 99s}, {200s + 500ms, 100s + 500ms}, 200s, false},
        SleepCase{
            "an hour asleep across the end", {199s, 99s}, {3799s + 500ms, 99s + 500ms}, 200s, true},
        SleepCase{"asleep, woken a minute before the end",
                  {100s, 50s},
                  {139s + 500ms, 50s + 500ms},
                  200s,
                  false},
        SleepCase{"asleep, maybe woken just before the end",
                  {190s, 50s},
                  {200s + 300ms, 50s + 500ms},
                  200s,
                  false},
        SleepCase{"a suspend within the tolerance across the end",
                  {199s, 99s},
                  {201s + 500ms, 99s + 500ms},
                  200s,
                  false},
        SleepCase{"just over the tolerance across the end",
                  {199s, 99s},
                  {201s + 501ms, 99s + 500ms},
                  200s,
                  true},
        SleepCase{
            "awake clock a tick ahead", {199s, 99s}, {199s + 500ms, 99s + 516ms}, 200s, false}));

// A countdown of 300 s on which the machine may be put to sleep once, at the
// first pause that leaves less than lead before the end.
class CountdownAsleep : public CountdownLoop {
 protected:
  CountdownOutcome run_with_suspend(std::chrono::nanoseconds lead, std::chrono::nanoseconds length,
                                    bool cancel = false) {
    const std::chrono::nanoseconds end = clock.now_ + 300s;
    clock.on_sleep = [=, this](int) {
      if (!suspended && end - clock.now_ < lead) {
        suspended = true;
        clock.suspend(length);
        if (cancel) {
          running = false;
        }
      }
    };
    return run_outcome(300);
  }

  void expect_ended_in_order() {
    EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
    ASSERT_EQ(cursor.calls.size(), 2u);
    EXPECT_TRUE(cursor.calls[1].visible);
    EXPECT_EQ(inhibitor.calls,
              (std::vector<std::string>{"hold Counting down to lock in 5 minutes", "release"}));
    EXPECT_FALSE(inhibitor.held);
    // The status was begun once for the whole wait and ended once, however
    // the countdown ended.
    EXPECT_EQ(status.begins, 1);
    EXPECT_EQ(status.total, 300s);
    EXPECT_EQ(status.ends, 1);
    EXPECT_EQ(status.updates_outside, 0);
  }

  bool suspended = false;
};

TEST_F(CountdownAsleep, NoSleepCompletes) {
  EXPECT_EQ(run_with_suspend(0s, 0s), CountdownOutcome::completed);
  EXPECT_FALSE(suspended);
  expect_ended_in_order();
}

TEST_F(CountdownAsleep, SleepThatEndsBeforeTheEndChangesNothing) {
  // Asleep 100 s with 200 s left: the countdown goes on from 1:39 or so.
  EXPECT_EQ(run_with_suspend(200s, 100s), CountdownOutcome::completed);
  EXPECT_TRUE(suspended);
  const std::vector<std::string> m = messages(err.text());
  EXPECT_NE(std::find(m.begin(), m.end(), "  1:39 remaining  "), m.end());
  EXPECT_EQ(std::find(m.begin(), m.end(), "  2:30 remaining  "), m.end());
  EXPECT_EQ(m.back(), "  0:01 remaining  ");
  expect_ended_in_order();
}

TEST_F(CountdownAsleep, SleepAcrossTheEndIsMissed) {
  EXPECT_EQ(run_with_suspend(90s, 1h), CountdownOutcome::missed);
  expect_ended_in_order();
  // The step after waking draws nothing more.
  EXPECT_EQ(messages(err.text()).back(), "  1:30 remaining  ");
}

TEST_F(CountdownAsleep, SleepInTheLastSecondsAcrossTheEndIsMissed) {
  EXPECT_EQ(run_with_suspend(1500ms, 10min), CountdownOutcome::missed);
  expect_ended_in_order();
}

TEST_F(CountdownAsleep, TinySuspendAcrossTheEndCompletes) {
  EXPECT_EQ(run_with_suspend(1500ms, 1500ms), CountdownOutcome::completed);
  EXPECT_TRUE(suspended);
  expect_ended_in_order();
}

TEST_F(CountdownAsleep, CancelDuringTheSleepIsACancel) {
  EXPECT_EQ(run_with_suspend(90s, 1h, true), CountdownOutcome::cancelled);
  expect_ended_in_order();
}

TEST_F(CountdownLoop, HoldsOffIdleSleepOnlyWhileCounting) {
  clock.on_sleep = [this](int) {
    EXPECT_TRUE(inhibitor.held);
    running = false;
  };
  EXPECT_FALSE(run(5400, true, ClockTime{14, 30, 0, false}));
  EXPECT_EQ(inhibitor.calls,
            (std::vector<std::string>{"hold Counting down to lock at 14:30:00", "release"}));
}

TEST_F(CountdownLoop, IdleSleepThatCannotBeHeldOffIsAWarningAndTheCountdownGoesOn) {
  inhibitor.hold_error = "Access denied (org.freedesktop.DBus.Error.AccessDenied)";
  cursor.get_error = "not a terminal";
  clock.on_sleep = [this](int n) {
    if (n == 2) {
      running = false;
    }
  };
  EXPECT_FALSE(run(300));
  const std::string text = err.text();
  const std::string warnings =
      "Warning: Could not keep the system awake: Access denied "
      "(org.freedesktop.DBus.Error.AccessDenied)\n"
      "Warning: Could not hide cursor: not a terminal\n";
  EXPECT_EQ(text.substr(0, warnings.size()), warnings);
  EXPECT_NE(text.find("4:59 remaining"), std::string::npos);
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
}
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

// QuickEdit is off while the countdown runs, and the input mode is back as it
// was once it has ended, whether it ran out or was cancelled.
TEST_F(CountdownLoop, QuickEditIsOffOnlyWhileCounting) {
  for (const bool cancel : {false, true}) {
    term = FakeConsoleApi::tty(80, 24);
    term.modes[StdHandle::input] = kDefaultInputMode;
    running = true;
    std::vector<std::uint32_t> modes_while_counting;
    clock.on_sleep = [&](int) {
      modes_while_counting.push_back(term.modes[StdHandle::input]);
      if (cancel) {
        running = false;
      }
    };
    EXPECT_EQ(run(60), !cancel);
    EXPECT_EQ(input_calls(term), (std::vector<std::string>{kQuickEditOff, kInputModeBack}))
        << cancel;
    ASSERT_FALSE(modes_while_counting.empty());
    EXPECT_EQ(modes_while_counting.front(), 0x01B7u);
    EXPECT_EQ(term.modes[StdHandle::input], kDefaultInputMode);
  }
}

struct InputModeCase {
  const char* name;
  std::optional<std::uint32_t> mode;
  bool set_succeeds;
  std::vector<std::string> calls;
};

class CountdownInputMode : public CountdownLoop,
                           public ::testing::WithParamInterface<InputModeCase> {};

TEST_P(CountdownInputMode, IsLeftAloneUnlessQuickEditCanBeTurnedOff) {
  const InputModeCase& c = GetParam();
  if (c.mode) {
    term.modes[StdHandle::input] = *c.mode;
  } else {
    term.modes.erase(StdHandle::input);
  }
  term.set_mode_succeeds = c.set_succeeds;
  EXPECT_TRUE(run(5));
  EXPECT_EQ(input_calls(term), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Modes, CountdownInputMode,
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
