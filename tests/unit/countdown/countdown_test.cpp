#include "countdown/countdown.hpp"

#include "console_fakes.hpp"
#include "fakes.hpp"
#include "process_fakes.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::FakeConsoleApi;
using testing::FakeCursor;
using testing::FakeEnvironment;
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
  Result<std::chrono::nanoseconds, std::string> read_awake() override { return now_ - asleep_; }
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
  CountdownOutcome run_outcome(std::uint64_t seconds, bool ascii = true,
                               std::optional<ClockTime> target = std::nullopt) {
    return run_schedule(Schedule{seconds, target, {}}, ascii).outcome;
  }
  CountdownEnd run_schedule(const Schedule& schedule, bool ascii = true,
                            AwakeHold* hold = nullptr) {
    CountdownConsole console{out, err, clock, term, cursor, colour, status};
    return run_countdown(console, schedule, ascii, running, hold);
  }

  FakeOutput out;
  FakeOutput err{true};
  StepClock clock;
  FakeConsoleApi term = FakeConsoleApi::tty(80, 24);
  FakeCursor cursor;
  FakeEnvironment env{{"NO_COLOR", "1"}};
  StandardErrorColour colour{env, term};
  testing::RecordingCountdownStatus status;
  std::atomic<bool> running{true};
};

TEST_F(CountdownLoop, FiveMinutesShowFourFiftyNineFirstAndZeroLast) {
  const auto start = clock.now_;
  EXPECT_EQ(run_outcome(300), CountdownOutcome::completed);
  // Never before the end instant.
  EXPECT_GE(clock.now_ - start, 300s);
  const std::vector<std::string> m = messages(err.text());
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.front(), "  4:59 remaining  ");
  EXPECT_EQ(m.back(), "  0:00 remaining  ");
  EXPECT_NE(std::find(m.begin(), m.end(), "  0:01 remaining  "), m.end());
  EXPECT_EQ(err.text().find("5:00"), std::string::npos);
  // Steps every 500 ms, the last of them cut to end at the end instant.
  EXPECT_EQ(clock.sleeps, 600);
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
  EXPECT_EQ(run_outcome(5), CountdownOutcome::completed);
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
  EXPECT_EQ(run_outcome(300), CountdownOutcome::cancelled);
  const std::string text = err.text();
  // 80 columns, empty message: 75 cells; position 1 of 300 gives only a head.
  // ASCII mode, so the spinner too is ASCII: its frame of step 1.
  const std::string first = "/ [>" + std::string(74, '-') + "] ";
  EXPECT_EQ(text.substr(0, first.size()), first);
  const std::string second = "\r\x1b[2K/ [>" + std::string(56, '-') + "]   4:59 remaining  ";
  EXPECT_EQ(text.substr(first.size(), second.size()), second);
  EXPECT_EQ(text.substr(first.size() + second.size()), "\r\x1b[2K");
}

// The last fraction of a second shows 0:00 with the bar full, until the end
// instant itself.
TEST_F(CountdownLoop, OneSecondShowsZeroWithTheBarFullUntilTheEnd) {
  const auto start = clock.now_;
  EXPECT_EQ(run_outcome(1), CountdownOutcome::completed);
  EXPECT_GE(clock.now_ - start, 1s);
  EXPECT_EQ(clock.sleeps, 2);
  const std::string full = "[" + std::string(57, '#') + "]   0:00 remaining  ";
  EXPECT_NE(err.text().find(full), std::string::npos) << err.text();
  EXPECT_EQ(cursor.calls.size(), 2u);
}

TEST_F(CountdownLoop, ClearedFlagEndsTheLoopAtTheNextStep) {
  clock.on_sleep = [this](int n) {
    if (n == 3) {
      running = false;
    }
  };
  EXPECT_EQ(run_outcome(300), CountdownOutcome::cancelled);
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
    CountdownConsole console{screen_out, err, clock, term, cursor, colour, status};
    EXPECT_EQ(run_countdown(console, Schedule{3, std::nullopt, {}}, true, running).outcome,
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
  EXPECT_EQ(run_outcome(300), CountdownOutcome::cancelled);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(cursor.calls.size(), 2u);
}

TEST_F(CountdownLoop, SlowStepsDoNotStretchTheWait) {
  // Each step costs 300 ms of drawing on top of its pause.
  clock.extra_per_sleep = 300ms;
  const auto start = clock.now();
  EXPECT_EQ(run_outcome(60), CountdownOutcome::completed);
  // Late by one step's drawing at most, never early.
  EXPECT_GE(clock.now() - start, 60s);
  EXPECT_LT(clock.now() - start, 60s + 300ms + 1ms);
  // Steps keep to their instants from the start: each slow step still
  // draws once, and none are added.
  EXPECT_EQ(clock.sleeps, 120);
  const std::vector<std::string> m = messages(err.text());
  EXPECT_EQ(m.front(), "  0:59 remaining  ");
  EXPECT_EQ(m.back(), "  0:00 remaining  ");
}

TEST_F(CountdownLoop, ClockFormAndEmojiMessage) {
  clock.on_sleep = [this](int) { running = false; };
  EXPECT_EQ(run_outcome(5400, false, ClockTime{14, 30, 0, false}), CountdownOutcome::cancelled);
  EXPECT_NE(err.text().find("] \u23F1\uFE0F  89:59 until 14:30:00  "), std::string::npos);
  // Block characters, and the emoji's two columns keep the line at 80.
  EXPECT_NE(err.text().find("[\u258E\u258F"), std::string::npos);
}

TEST_F(CountdownLoop, CursorWarningsAndTheCountdownGoesOn) {
  cursor.get_error = "standard output is not a terminal (Inappropriate ioctl for device)";
  clock.on_sleep = [this](int) { running = false; };
  EXPECT_EQ(run_outcome(300), CountdownOutcome::cancelled);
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
  EXPECT_EQ(run_outcome(120), CountdownOutcome::completed);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
  // Nothing to draw, so nothing to wake for before the end: one wait.
  EXPECT_EQ(clock.sleeps, 1);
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
    EXPECT_EQ(run_outcome(3), CountdownOutcome::completed);
    EXPECT_TRUE(cursor.calls.empty());
    // A cursor that could not be reached is not even asked.
    cursor.get_error = "The handle is invalid. (0x80070006)";
    err.clear();
    EXPECT_EQ(run_outcome(3), CountdownOutcome::completed);
    EXPECT_EQ(err.text(), "");
  }
}

TEST_F(CountdownLoop, LargestDurationsCountWithoutOverflow) {
  clock.on_sleep = [this](int) { running = false; };
  EXPECT_EQ(run_outcome(kMaxDurationSeconds), CountdownOutcome::cancelled);
  const std::uint64_t left = kMaxDurationSeconds - 1;
  EXPECT_NE(err.text().find("  " + std::to_string(left / 60) + ":" + std::to_string(left % 60)),
            std::string::npos);
  // A duration beyond what the clock can reach is held at its end: the
  // largest instant the clock can name, 9,223,372,036 s and a fraction from
  // its zero, less the 5,000 s it reads at the start.
  err.clear();
  running = true;
  EXPECT_EQ(run_outcome(std::numeric_limits<std::uint64_t>::max()), CountdownOutcome::cancelled);
  const std::vector<std::string> m = messages(err.text());
  ASSERT_EQ(m.size(), 1u) << err.text();
  EXPECT_EQ(m.front(), "  153722783:56 remaining  ");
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
    ::testing::Values(HoldReasonCase{Schedule{5400, std::nullopt, {}}, PowerAction::shutdown,
                                     "Counting down to shutdown in 90 minutes"},
                      HoldReasonCase{Schedule{60, std::nullopt, {}}, PowerAction::hibernate,
                                     "Counting down to hibernate in 1 minute"},
                      HoldReasonCase{Schedule{16200, ClockTime{14, 30, 0, false}, {}},
                                     PowerAction::shutdown,
                                     "Counting down to shutdown at 14:30:00"},
                      HoldReasonCase{Schedule{1, ClockTime{7, 5, 9, false}, {}}, PowerAction::lock,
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

// A countdown of 300 s during which, at the first pause that leaves less
// than lead before the end, the machine sleeps for length (both clocks move
// on, the awake clock does not), or the process is stopped for length (a
// gap that no clock explains as sleep: a standby that the clocks counted as
// awake, a paused virtual machine), once.
struct AsleepCase {
  const char* name;
  std::chrono::nanoseconds lead;
  std::chrono::nanoseconds length;
  bool stopped;
  // Ctrl+C during the sleep.
  bool cancel;
  CountdownOutcome expected;
  bool interrupted;
  // Messages that some frame shows, and that none does.
  std::vector<std::string> shown;
  std::vector<std::string> not_shown;
  // The last message drawn, when it matters.
  std::optional<std::string> last;
};

class CountdownAsleep : public CountdownLoop, public ::testing::WithParamInterface<AsleepCase> {};

TEST_P(CountdownAsleep, EndsAsTheClocksSay) {
  const AsleepCase& c = GetParam();
  bool interrupted = false;
  const std::chrono::nanoseconds end = clock.now_ + 300s;
  clock.on_sleep = [&, end](int) {
    if (!interrupted && clock.now_ < end && end - clock.now_ < c.lead) {
      interrupted = true;
      if (c.stopped) {
        clock.now_ += c.length;
      } else {
        clock.suspend(c.length);
      }
      if (c.cancel) {
        running = false;
      }
    }
  };
  EXPECT_EQ(run_outcome(300), c.expected);
  EXPECT_EQ(interrupted, c.interrupted);
  const std::vector<std::string> m = messages(err.text());
  for (const std::string& message : c.shown) {
    EXPECT_NE(std::find(m.begin(), m.end(), message), m.end()) << message;
  }
  for (const std::string& message : c.not_shown) {
    EXPECT_EQ(std::find(m.begin(), m.end(), message), m.end()) << message;
  }
  if (c.last) {
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), *c.last);
  }
  // Ended in order, however it ended: the line cleared, the cursor shown
  // again, and the status begun once for the whole wait and ended once.
  EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
  ASSERT_EQ(cursor.calls.size(), 2u);
  EXPECT_TRUE(cursor.calls[1].visible);
  EXPECT_EQ(status.begins, 1);
  EXPECT_EQ(status.total, 300s);
  EXPECT_EQ(status.ends, 1);
  EXPECT_EQ(status.updates_outside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountdownAsleep,
    ::testing::Values(AsleepCase{"NoSleepCompletes",
                                 0s,
                                 0s,
                                 false,
                                 false,
                                 CountdownOutcome::completed,
                                 false,
                                 {},
                                 {},
                                 {}},
                      // Asleep 100 s with 200 s left: the countdown goes on from 1:39 or so.
                      AsleepCase{"SleepThatEndsBeforeTheEndChangesNothing",
                                 200s,
                                 100s,
                                 false,
                                 false,
                                 CountdownOutcome::completed,
                                 true,
                                 {"  1:39 remaining  "},
                                 {"  2:30 remaining  "},
                                 "  0:00 remaining  "},
                      // The step after waking draws nothing more.
                      AsleepCase{"SleepAcrossTheEndIsMissed",
                                 90s,
                                 1h,
                                 false,
                                 false,
                                 CountdownOutcome::missed,
                                 true,
                                 {},
                                 {},
                                 "  1:30 remaining  "},
                      AsleepCase{"SleepInTheLastSecondsAcrossTheEndIsMissed",
                                 1500ms,
                                 10min,
                                 false,
                                 false,
                                 CountdownOutcome::missed,
                                 true,
                                 {},
                                 {},
                                 {}},
                      AsleepCase{"TinySuspendAcrossTheEndCompletes",
                                 1500ms,
                                 1500ms,
                                 false,
                                 false,
                                 CountdownOutcome::completed,
                                 true,
                                 {},
                                 {},
                                 {}},
                      AsleepCase{"CancelDuringTheSleepIsACancel",
                                 90s,
                                 1h,
                                 false,
                                 true,
                                 CountdownOutcome::cancelled,
                                 true,
                                 {},
                                 {},
                                 {}},
                      // Stopped: the first step after the gap finds the end long passed.
                      AsleepCase{"StoppedAnHourAcrossTheEndIsLate",
                                 90s,
                                 1h,
                                 true,
                                 false,
                                 CountdownOutcome::late,
                                 true,
                                 {},
                                 {},
                                 {}},
                      AsleepCase{"StoppedInTheLastSecondIsLate",
                                 800ms,
                                 10min,
                                 true,
                                 false,
                                 CountdownOutcome::late,
                                 true,
                                 {},
                                 {},
                                 {}},
                      AsleepCase{"StoppedWithinTheToleranceCompletes",
                                 800ms,
                                 4s,
                                 true,
                                 false,
                                 CountdownOutcome::completed,
                                 true,
                                 {},
                                 {},
                                 {}},
                      AsleepCase{"StoppedAndGoingOnBeforeTheEndCompletes",
                                 200s,
                                 100s,
                                 true,
                                 false,
                                 CountdownOutcome::completed,
                                 true,
                                 {},
                                 {},
                                 {}}),
    [](const ::testing::TestParamInfo<AsleepCase>& info) { return std::string(info.param.name); });

// A wait judged from the readings before and after it, at the edges of the
// two tolerances: 5 s late is on time, a nanosecond more is late; 2 s asleep
// is awake, a nanosecond more is missed, and missed wins over late.
struct JudgedWaitCase {
  const char* name;
  ClockReading after;
  CountdownOutcome expected;
};

class JudgedWait : public ::testing::TestWithParam<JudgedWaitCase> {};

TEST_P(JudgedWait, KeepsToTheTolerancesAtTheirEdges) {
  const ClockReading before{100s, 100s};
  EXPECT_EQ(judge_wait(before, GetParam().after, 200s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, JudgedWait,
    ::testing::Values(
        JudgedWaitCase{"on_time", {200s, 200s}, CountdownOutcome::completed},
        JudgedWaitCase{"five_seconds_late", {205s, 205s}, CountdownOutcome::completed},
        JudgedWaitCase{
            "just_over_five_seconds_late", {205s + 1ns, 205s + 1ns}, CountdownOutcome::late},
        JudgedWaitCase{"two_seconds_asleep", {200s, 198s}, CountdownOutcome::completed},
        JudgedWaitCase{
            "just_over_two_seconds_asleep", {200s, 198s - 1ns}, CountdownOutcome::missed},
        JudgedWaitCase{"asleep_and_late", {300s, 100s}, CountdownOutcome::missed}),
    [](const ::testing::TestParamInfo<JudgedWaitCase>& info) {
      return std::string(info.param.name);
    });

// A clock that cannot be read: a clear failure, never a loop that spins.
class BrokenClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() override { return 0ns; }
  void sleep_for(std::chrono::nanoseconds) override { ++sleeps; }
  Result<std::chrono::nanoseconds, std::string> read() override {
    if (readings_left-- <= 0) {
      return make_err(std::string("Could not read the monotonic clock: Invalid argument"));
    }
    return time += 500ms;
  }
  Status<std::string> sleep_until(std::chrono::nanoseconds) override {
    if (wait_fails) {
      return make_err(std::string("Could not wait on the monotonic clock: Invalid argument"));
    }
    ++sleeps;
    return Ok{};
  }
  int readings_left = 0;
  bool wait_fails = false;
  int sleeps = 0;
  std::chrono::nanoseconds time{1s};
};

TEST_F(CountdownLoop, AClockThatCannotBeReadOrWaitedOnEndsTheCountdown) {
  struct Case {
    const char* name;
    int readings;
    bool wait_fails;
    bool drawn;
    std::string error;
  };
  const Case cases[] = {
      {"at the start", 0, false, false, "Could not read the monotonic clock: Invalid argument"},
      {"after three steps", 4, false, true, "Could not read the monotonic clock: Invalid argument"},
      {"waiting", 100, true, true, "Could not wait on the monotonic clock: Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    err.clear();
    out.clear();
    cursor.calls.clear();
    BrokenClock broken;
    broken.readings_left = c.readings;
    broken.wait_fails = c.wait_fails;
    CountdownConsole console{out, err, broken, term, cursor, colour, status};
    const CountdownEnd end = run_countdown(console, Schedule{300, std::nullopt, {}}, true, running);
    EXPECT_EQ(end.outcome, CountdownOutcome::failed);
    EXPECT_EQ(end.error, c.error);
    EXPECT_LE(broken.sleeps, 3);
    EXPECT_EQ(!messages(err.text()).empty(), c.drawn);
    if (c.drawn) {
      EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
      ASSERT_EQ(cursor.calls.size(), 2u);
      EXPECT_TRUE(cursor.calls[1].visible);
    }
  }
}

// A clock time ends where the wall clock reads it: its exact wait counts
// from the reading that came with it, not from the start of the countdown,
// and the fraction of a second is kept.
TEST_F(CountdownLoop, ClockTimeEndsWhereTheWallClockReadsTheTarget) {
  Schedule schedule{5, ClockTime{14, 30, 0, false}, {}};
  const std::chrono::nanoseconds from = clock.now_ - 20ms;
  schedule.wall_clock_wait = WallClockWait{4700ms, from};
  EXPECT_EQ(run_schedule(schedule).outcome, CountdownOutcome::completed);
  EXPECT_GE(clock.now_, from + 4700ms);
  EXPECT_LT(clock.now_, from + 4700ms + 10us);
  const std::vector<std::string> m = messages(err.text());
  EXPECT_EQ(m.front(), "  0:04 until 14:30:00  ");
  EXPECT_EQ(m.back(), "  0:00 until 14:30:00  ");
}

// Records the status calls, with what the line showed at the time.
class RecordingStatus final : public CountdownStatus {
 public:
  explicit RecordingStatus(FakeOutput& err) : err_(err) {}
  void waiting(std::string_view awaited) override {
    calls.push_back("waiting " + std::string(awaited));
  }
  void begin(std::chrono::nanoseconds total) override {
    calls.push_back("begin " + std::to_string(total / 1ms) + " drawn " +
                    std::to_string(err_.text().size()));
  }
  void update(std::chrono::nanoseconds left) override {
    calls.push_back("update " + std::to_string(left / 1ms));
  }
  void end() override { calls.push_back("end"); }
  NoticeAnswer take_answer() override { return NoticeAnswer::none; }
  std::vector<std::string> calls;

 private:
  FakeOutput& err_;
};

TEST_F(CountdownLoop, StatusBeginsBeforeTheFirstFrameFollowsEveryStepAndEnds) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    err.clear();
    running = true;
    clock.sleeps = 0;
    clock.on_sleep = [&](int n) {
      if (cancel && n == 2) {
        running = false;
      }
    };
    RecordingStatus recording(err);
    CountdownConsole console{out, err, clock, term, cursor, colour, recording};
    (void)run_countdown(console, Schedule{2, std::nullopt, {}}, true, running);
    const std::vector<std::string> expected =
        cancel ? std::vector<std::string>{"begin 2000 drawn 0", "update 1999", "update 1499", "end"}
               : std::vector<std::string>{
                     "begin 2000 drawn 0", "update 1999", "update 1499", "update 999",
                     "update 499",         "update 0",    "end"};
    EXPECT_EQ(recording.calls, expected);
  }
}

// A hold whose failure becomes known at the head start, or only later.
class FailingHold final : public AwakeHold {
 public:
  explicit FailingHold(bool known_at_once) : known_at_once_(known_at_once) {}
  std::optional<std::string> take_failure(std::chrono::nanoseconds wait) override {
    waits.push_back(wait);
    if (taken || (!known_at_once_ && waits.size() == 1)) {
      return std::nullopt;
    }
    taken = true;
    return std::string("Access denied (org.freedesktop.DBus.Error.AccessDenied)");
  }
  std::vector<std::chrono::nanoseconds> waits;
  bool taken = false;

 private:
  bool known_at_once_;
};

TEST_F(CountdownLoop, AHoldThatFailedIsAWarningAboveTheLineOrAfterItAndTheCountdownGoesOn) {
  const std::string warning =
      "Warning: Could not keep the system awake: Access denied "
      "(org.freedesktop.DBus.Error.AccessDenied)\n";
  for (const bool at_once : {true, false}) {
    SCOPED_TRACE(at_once);
    err.clear();
    out.clear();
    cursor.get_error = "not a terminal";
    FailingHold hold(at_once);
    EXPECT_EQ(run_schedule(Schedule{3, std::nullopt, {}}, true, &hold).outcome,
              CountdownOutcome::completed);
    const std::string text = err.text();
    // Given its head start before the first frame, and asked once more after
    // the line is gone.
    EXPECT_EQ(hold.waits, (std::vector<std::chrono::nanoseconds>{kHoldHeadStart, 0ns}));
    const std::string hide = "Warning: Could not hide cursor: not a terminal\n";
    const std::string restore = "Warning: Could not restore cursor: not a terminal\n";
    if (at_once) {
      EXPECT_EQ(text.substr(0, warning.size() + hide.size()), warning + hide);
    } else {
      EXPECT_TRUE(text.ends_with("\r\x1b[2K" + warning + restore)) << text;
    }
    EXPECT_EQ(messages(text).back(), "  0:00 remaining  ");
    EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
  }
}

// --- the wait for processes before the time runs ---------------------------

class WaitThenCount : public CountdownLoop {
 protected:
  WaitThenCount() {
    watch.clock = &clock;
    watch.start(42, "render");
    watch.start(43, "render");
  }
  CountdownEnd run_after(const Schedule& schedule,
                         std::vector<ProcessRef> refs = {ProcessRef{std::nullopt, "render"}}) {
    Result<HeldProcesses, AwaitRefusal> result = hold_awaited(watch, refs);
    EXPECT_TRUE(result.ok());
    held = std::move(result).value();
    CountdownConsole console{out, err, clock, term, cursor, colour, status};
    AwaitedWait wait{watch, held, wake.get()};
    return run_countdown(console, schedule, true, running, nullptr, &wait);
  }
  // The instant the test ended the last process.
  void end_at(int first_wait, int second_wait) {
    watch.on_wait = [this, first_wait, second_wait](int n) {
      if (n == first_wait) {
        watch.end(42);
      }
      if (n == second_wait) {
        watch.end(43);
        ended_at = clock.now_;
      }
    };
  }

  testing::FakeProcessWatch watch;
  HeldProcesses held;
  std::unique_ptr<WakeSignal> wake;
  std::chrono::nanoseconds ended_at{0};
};

TEST_F(WaitThenCount, TheLineWaitsUntilTheLastHasEndedThenCountsFromThere) {
  end_at(3, 6);
  EXPECT_EQ(run_after(Schedule{5, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  // The minutes run from the end of the last process, never before.
  EXPECT_GE(clock.now_ - ended_at, 5s);
  const std::string text = err.text();
  const std::size_t both = text.find("/ waiting for render (42, 43)...  0:00 waited  ");
  const std::size_t one = text.find("waiting for render (43)...  0:01 waited  ");
  const std::size_t counting = text.find("   0:04 remaining  ");
  ASSERT_NE(both, std::string::npos) << text;
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(counting, std::string::npos) << text;
  EXPECT_LT(both, one);
  EXPECT_LT(one, counting);
  EXPECT_EQ(text.find("waiting", counting), std::string::npos);
  // The status hears of each list, then of the time from the end, once.
  EXPECT_EQ(status.awaiting, (std::vector<std::string>{"render (42, 43)", "render (43)"}));
  EXPECT_EQ(status.begins, 1);
  EXPECT_EQ(status.total, 5s);
  EXPECT_EQ(status.ends, 1);
  EXPECT_EQ(status.updates_outside, 0);
  // With a line, the wait wakes at every step to redraw it.
  ASSERT_EQ(watch.timeouts.size(), 6u);
  for (const auto& timeout : watch.timeouts) {
    ASSERT_TRUE(timeout.has_value());
    EXPECT_LE(*timeout, kCountdownStep);
  }
  // Each process is let go once it has ended.
  EXPECT_EQ(watch.released, (std::vector<std::uint64_t>{42, 43}));
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
  EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
  EXPECT_EQ(cursor.calls.size(), 2u);
}

TEST_F(WaitThenCount, CtrlCDuringTheWaitEndsItWithoutCounting) {
  watch.on_wait = [this](int n) {
    if (n == 2) {
      running = false;
    }
  };
  EXPECT_EQ(run_after(Schedule{5, std::nullopt, {}}).outcome, CountdownOutcome::cancelled);
  EXPECT_EQ(err.text().find("remaining"), std::string::npos);
  EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
  EXPECT_EQ(status.begins, 0);
  EXPECT_EQ(status.ends, 1);
  EXPECT_TRUE(cursor.calls.back().visible);
  EXPECT_EQ(watch.waits, 2);
}

// Nothing to redraw: the wait sleeps until a process ends or Ctrl+C raises
// the wake signal; without a signal it looks at the flag every step.
TEST_F(WaitThenCount, WithoutALineTheWaitHasNoTimeLimitButTheWakeSignal) {
  for (const bool with_signal : {true, false}) {
    SCOPED_TRACE(with_signal);
    term = FakeConsoleApi();
    running = true;
    watch.waits = 0;
    watch.timeouts.clear();
    wake = with_signal ? std::move(watch.make_wake_signal()).value() : nullptr;
    watch.raised = false;
    watch.on_wait = [this](int) {
      running = false;
      if (wake != nullptr) {
        wake->raise();
      }
    };
    EXPECT_EQ(run_after(Schedule{5, std::nullopt, {}}).outcome, CountdownOutcome::cancelled);
    using Timeout = std::optional<std::chrono::nanoseconds>;
    EXPECT_EQ(watch.timeouts,
              (std::vector<Timeout>{with_signal ? Timeout() : Timeout(kCountdownStep)}));
    EXPECT_EQ(err.text(), "");
  }
}

TEST_F(WaitThenCount, AClockTimePassedDuringTheWaitIsDueAtOnceNotLate) {
  end_at(1, 30);
  Schedule schedule{2, ClockTime{14, 30, 0, false}, {}};
  schedule.wall_clock_wait = WallClockWait{2s, clock.now_};
  EXPECT_EQ(run_after(schedule).outcome, CountdownOutcome::completed);
  EXPECT_LT(clock.now_ - ended_at, 10us);
  EXPECT_EQ(status.total, 0s);
}

TEST_F(WaitThenCount, AClockTimeStillAheadKeepsItsInstant) {
  end_at(1, 2);
  Schedule schedule{10, ClockTime{14, 30, 0, false}, {}};
  const std::chrono::nanoseconds due = clock.now_ + 10s;
  schedule.wall_clock_wait = WallClockWait{10s, clock.now_};
  EXPECT_EQ(run_after(schedule).outcome, CountdownOutcome::completed);
  EXPECT_GE(clock.now_, due);
  EXPECT_LT(clock.now_, due + 10us);
  EXPECT_NE(err.text().find("until 14:30:00"), std::string::npos);
}

TEST_F(WaitThenCount, AFailedWaitEndsTheCountdownWithItsReason) {
  watch.wait_error = "Bad file descriptor (errno 9)";
  const CountdownEnd end = run_after(Schedule{5, std::nullopt, {}});
  EXPECT_EQ(end.outcome, CountdownOutcome::failed);
  EXPECT_EQ(end.error, "Bad file descriptor (errno 9)");
  EXPECT_EQ(status.begins, 0);
  EXPECT_TRUE(cursor.calls.back().visible);
}

// The process is held, not its id: once it ends, a new process under the
// same id neither keeps the wait going nor is waited for.
TEST_F(WaitThenCount, ANewProcessUnderTheSameIdIsNotTheOneWaitedFor) {
  watch.on_wait = [this](int n) {
    if (n == 2) {
      watch.end(42);
      watch.start(42, "impostor");
    }
  };
  EXPECT_EQ(run_after(Schedule{1, std::nullopt, {}}, {ProcessRef{42, {}}}).outcome,
            CountdownOutcome::completed);
  EXPECT_EQ(watch.waits, 2);
  EXPECT_NE(err.text().find("remaining"), std::string::npos);
}

}  // namespace
}  // namespace nocto

namespace nocto {
namespace {

class NoticeAnswers : public CountdownLoop {};

TEST_F(NoticeAnswers, CancelEndsTheCountdownWithoutTheActionAndSaysWhere) {
  // The answer comes in at the third step.
  status.answers = {NoticeAnswer::none, NoticeAnswer::none, NoticeAnswer::cancel};
  const auto start = clock.now_;
  const CountdownEnd end = run_schedule(Schedule{120, std::nullopt, {}});
  EXPECT_EQ(end.outcome, CountdownOutcome::cancelled);
  EXPECT_EQ(end.cancelled_by, (Steerer{Steerer::Via::notice, 0, {}}));
  EXPECT_LT(clock.now_ - start, 2s);
  EXPECT_EQ(out.text(),
            "Press Ctrl+C to cancel...\n\n\n\nOperation cancelled from the desktop notice.\n");
  EXPECT_TRUE(err.text().ends_with("\r\x1b[2K"));
  EXPECT_EQ(status.ends, 1);
}

TEST_F(NoticeAnswers, PostponeMovesTheEndTenMinutesLaterAndEverythingFollows) {
  status.answers = {NoticeAnswer::none, NoticeAnswer::postpone};
  const auto start = clock.now_;
  const CountdownEnd end = run_schedule(Schedule{120, ClockTime{14, 30, 0, false}, {}});
  EXPECT_EQ(end.outcome, CountdownOutcome::completed);
  EXPECT_EQ(end.postponed, 10min);
  // Never before the new end, and not long after it.
  EXPECT_GE(clock.now_ - start, 720s);
  EXPECT_LT(clock.now_ - start, 721s);
  ASSERT_EQ(status.moves.size(), 1u);
  EXPECT_EQ(status.moves[0].first, 600s);
  EXPECT_EQ(status.moves[0].second, (ClockTime{14, 40, 0, false}));
  EXPECT_EQ(out.text(),
            "Press Ctrl+C to cancel...\n\n"
            "Postponed by 10 minutes from the desktop notice: now at 14:40:00.\n");
  // The line counts down to the new time from there on.
  const std::vector<std::string> m = messages(err.text());
  EXPECT_NE(std::find(m.begin(), m.end(), "  11:58 until 14:40:00  "), m.end());
  EXPECT_EQ(m.back(), "  0:00 until 14:40:00  ");
}

TEST_F(NoticeAnswers, AWholeMinuteCountSaysNoTimeOfDay) {
  status.answers = {NoticeAnswer::postpone};
  const CountdownEnd end = run_schedule(Schedule{60, std::nullopt, {}});
  EXPECT_EQ(end.postponed, 10min);
  EXPECT_EQ(out.text(),
            "Press Ctrl+C to cancel...\n\nPostponed by 10 minutes from the desktop notice.\n");
}

}  // namespace
}  // namespace nocto
