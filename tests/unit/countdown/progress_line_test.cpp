#include "countdown/progress_line.hpp"

#include "base/display_width.hpp"
#include "console_fakes.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeConsoleApi;
using testing::FakeEnvironment;
using testing::FakeOutput;

const ProgressChars kAscii = ProgressChars::parse(kAsciiProgressChars).value();

constexpr TerminalFlags kLegacy{true, false};

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

TEST(RedrawLimits, GrantsABurstOfTwentyThenOneEvery50Ms) {
  const auto t0 = 1000s;
  RedrawLimiter limiter(t0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(limiter.allow(t0)) << i;
  }
  EXPECT_FALSE(limiter.allow(t0));
  EXPECT_FALSE(limiter.allow(t0 + 49ms));
  EXPECT_TRUE(limiter.allow(t0 + 50ms));
  EXPECT_FALSE(limiter.allow(t0 + 60ms));
  // Credits come back over time, but never more than twenty.
  const auto later = t0 + 10s;
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(limiter.allow(later)) << i;
  }
  EXPECT_FALSE(limiter.allow(later));
}

TEST(RedrawLimits, SteadyRequestsGetTwentyASecond) {
  const auto t0 = 1000s;
  RedrawLimiter limiter(t0);
  int granted = 0;
  // Every 30 ms for 9.99 s, after the burst is spent: a credit every 50 ms,
  // whatever the spacing of the requests.
  for (int i = 0; i < 20; ++i) {
    (void)limiter.allow(t0);
  }
  for (auto t = t0 + 30ms; t <= t0 + 9990ms; t += 30ms) {
    granted += limiter.allow(t) ? 1 : 0;
  }
  EXPECT_EQ(granted, 199);
}

TEST(RedrawLimits, ClockBeforeTheLastGrantSpendsCreditWithoutEarning) {
  RedrawLimiter limiter(1000s);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(limiter.allow(999s));
  }
  EXPECT_FALSE(limiter.allow(999s));
}

TEST(StderrColourOnce, LegacyConsoleIsSwitchedWithTheSameModePlusEscapeSequences) {
  FakeEnvironment env;
  FakeConsoleApi t;
  t.modes[StdHandle::error] = 0x3;
  StandardErrorColour colour(env, t);
  EXPECT_TRUE(colour.enabled(kLegacy));
  EXPECT_TRUE(colour.enabled(kLegacy));
  // Decided once: the mode is set a single time.
  EXPECT_EQ(t.calls, (std::vector<std::string>{"set_console_mode 2 7"}));
}

// A line on a fake terminal, with colour off unless the test asks.
class CountdownLine : public ::testing::Test {
 protected:
  ProgressLine make(std::uint64_t length) {
    return ProgressLine(length, kAscii, kSpinnerFrames, term, err, clock, colour);
  }

  FakeConsoleApi term = FakeConsoleApi::tty(30, 5);
  FakeOutput err;
  FakeClock clock;
  FakeEnvironment env{{"NO_COLOR", "1"}};
  StandardErrorColour colour{env, term};
};

TEST_F(CountdownLine, DrawsPaddedFramesInPlaceAndClearsAtTheEnd) {
  ProgressLine line = make(4);
  line.set_position(1);
  // 30 columns: 5 around the bar, 25 cells, fill 6.25.
  const std::string first = "\u2801 [######>------------------] ";
  EXPECT_EQ(err.text(), first);
  EXPECT_EQ(line.rows_drawn(), 1u);
  err.clear();
  line.set_message("ab");
  EXPECT_EQ(err.text(), "\r\x1b[2K\u2801 [#####>-----------------] ab");
  err.clear();
  line.finish_and_clear();
  EXPECT_EQ(err.text(), "\r\x1b[2K");
  EXPECT_EQ(line.rows_drawn(), 0u);
  err.clear();
  line.set_message("later");
  EXPECT_EQ(err.text(), "");
}

TEST_F(CountdownLine, AWrappedLineIsBlankedRowByRowAndPaddedToItsLastRow) {
  ProgressLine line = make(4);
  // 5 + 40 columns on a 30-column terminal: two rows, padded to 60.
  line.set_message(std::string(40, 'x'));
  EXPECT_EQ(err.text(),
            "\u2801 []" + std::string(" ") + std::string(40, 'x') + std::string(15, ' '));
  EXPECT_EQ(line.rows_drawn(), 2u);
  err.clear();
  line.set_message("short");
  EXPECT_EQ(err.text().substr(0, 22), "\x1b[1A\r\x1b[2K\x1b[1B\r\x1b[2K\x1b[1A");
  EXPECT_EQ(line.rows_drawn(), 1u);
}

TEST_F(CountdownLine, ANarrowTerminalIsBlankedOverTheRowsTheTimerTakes) {
  term.resize(6, 24);
  ProgressLine line = make(4);
  line.set_message("\u23F1\uFE0F  0:59 remaining  ");
  // "\u2801 [] " fills five columns; the timer opens the second row.
  EXPECT_EQ(line.rows_drawn(), 5u);
  err.clear();
  line.finish_and_clear();
  EXPECT_EQ(err.text(), "\x1b[4A" + repeat("\r\x1b[2K\x1b[1B", 4) + "\r\x1b[2K\x1b[4A");
  // One column: the timer cannot be shown, and is not counted.
  term.resize(1, 30);
  ProgressLine narrow = make(4);
  narrow.set_message("\u23F1\uFE0F  0:59 remaining  ");
  EXPECT_EQ(narrow.rows_drawn(), 23u);
}

TEST_F(CountdownLine, ALineTallerThanTheWindowIsLeftOut) {
  term.resize(10, 2);
  ProgressLine line = make(4);
  line.set_message(std::string(30, 'x'));  // 35 columns: 4 rows
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(line.rows_drawn(), 0u);
}

TEST_F(CountdownLine, FollowsTheTerminalSizeAtEveryRedraw) {
  ProgressLine line = make(2);
  line.set_message("m");
  EXPECT_EQ(display_width(err.text()), 30u);
  err.clear();
  term.resize(50, 5);
  line.set_message("m");
  EXPECT_EQ(display_width(err.text()), 50u);
  err.clear();
  term.screen.reset();
  line.set_message("m");
  EXPECT_EQ(display_width(err.text()), 79u);
}

TEST_F(CountdownLine, NothingAtAllWhenStandardErrorIsNotATerminal) {
  term.modes.erase(StdHandle::error);
  ProgressLine line = make(4);
  line.set_position(2);
  line.set_message("x");
  line.finish_and_clear();
  EXPECT_EQ(err.text(), "");
  EXPECT_TRUE(term.calls.empty());
}

TEST_F(CountdownLine, RedrawsAreLimitedButFinishingIsNot) {
  ProgressLine line = make(100);
  for (int i = 0; i < 25; ++i) {
    line.set_position(static_cast<std::uint64_t>(i));
  }
  const std::string text = err.text();
  std::size_t blanks = 0;
  for (std::size_t p = text.find("\x1b[2K"); p != std::string::npos;
       p = text.find("\x1b[2K", p + 1)) {
    ++blanks;
  }
  EXPECT_EQ(blanks, 19u);  // 20 frames, each after the first blanks its predecessor
  err.clear();
  line.finish_and_clear();
  EXPECT_EQ(err.text(), "\r\x1b[2K");
}

TEST_F(CountdownLine, AFailedWriteIsRetriedByTheNextRedraw) {
  ProgressLine line = make(4);
  err.fail_writes = true;
  line.set_message("a");
  EXPECT_EQ(line.rows_drawn(), 0u);
  err.fail_writes = false;
  line.set_message("b");
  EXPECT_EQ(err.text().rfind("\u2801", 0), 0u) << "nothing to blank: the first frame never came";
  EXPECT_EQ(line.rows_drawn(), 1u);
}

TEST_F(CountdownLine, ColourIsDecidedAtTheFirstFrame) {
  FakeEnvironment plain;
  StandardErrorColour on(plain, term);
  ProgressLine line(4, kAscii, kSpinnerFrames, term, err, clock, on);
  line.set_position(4);
  EXPECT_EQ(err.text(),
            "\x1b[32m\u2801\x1b[0m [\x1b[36m" + std::string(25, '#') + "\x1b[34m\x1b[0m\x1b[0m] ");
}

TEST_F(CountdownLine, ALegacyConsoleIsBlankedWithConsoleCalls) {
  term.modes[StdHandle::error] = 0x3;
  term.set_mode_succeeds = false;
  ProgressLine line = make(4);
  line.set_message(std::string(40, 'x'));  // two rows
  EXPECT_EQ(line.rows_drawn(), 2u);
  term.calls.clear();
  term.screen->cursor = {0, 111};  // after the wrapped line
  err.clear();
  line.finish_and_clear();
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(term.calls, (std::vector<std::string>{
                            "move 0,110",
                            "fill ' ' 30 at 0,110",
                            "attr 7 30 at 0,110",
                            "move 0,110",
                            "move 0,111",
                            "fill ' ' 30 at 0,111",
                            "attr 7 30 at 0,111",
                            "move 0,111",
                            "move 0,110",
                        }));
}

TEST_F(CountdownLine, AFailedWriteOnALegacyConsoleLeavesNothingToBlank) {
  term.modes[StdHandle::error] = 0x3;
  term.set_mode_succeeds = false;
  ProgressLine line = make(4);
  line.set_message(std::string(40, 'x'));  // two rows, from row 110
  ASSERT_EQ(line.rows_drawn(), 2u);
  term.screen->cursor = {10, 111};
  err.fail_writes = true;
  line.set_message("y");  // blanks both rows with console calls, then fails
  err.fail_writes = false;
  EXPECT_EQ(term.screen->cursor, (ConsoleCoord{0, 110}));
  term.calls.clear();
  line.set_message("z");
  // The next frame is drawn where the old one began, without blanking rows
  // above it.
  EXPECT_EQ(term.calls, std::vector<std::string>{});
  EXPECT_EQ(line.rows_drawn(), 1u);
}

TEST_F(CountdownLine, AFrameThatFillsItsRowOnALegacyConsoleIsFoundOnTheRowAbove) {
  term.modes[StdHandle::error] = 0x3;
  term.set_mode_succeeds = false;
  ProgressLine line = make(4);
  // Every frame fills the row, and such a console has then already moved its
  // cursor to the start of the next row.
  term.screen->cursor = {0, 111};
  line.set_message("m");
  EXPECT_EQ(line.rows_drawn(), 1u);
  term.calls.clear();
  line.set_message("n");
  EXPECT_EQ(term.calls, (std::vector<std::string>{
                            "move 0,110",
                            "fill ' ' 30 at 0,110",
                            "attr 7 30 at 0,110",
                            "move 0,110",
                        }));
}

TEST_F(CountdownLine, AfterOtherOutputTheCursorsRowIsBlanked) {
  term.modes[StdHandle::error] = 0x3;
  term.set_mode_succeeds = false;
  ProgressLine line = make(4);
  term.screen->cursor = {0, 111};
  line.set_message("m");
  // The Ctrl+C message has moved the cursor on since: the row above it is
  // that message's, not the frame's, and stays.
  term.screen->cursor = {0, 114};
  term.calls.clear();
  line.finish_and_clear();
  EXPECT_EQ(term.calls, (std::vector<std::string>{
                            "fill ' ' 30 at 0,114",
                            "attr 7 30 at 0,114",
                            "move 0,114",
                        }));
}

TEST_F(CountdownLine, AConsoleThatWrapsLateIsBlankedOnTheCursorsRow) {
  term.modes[StdHandle::error] = 0x3;
  term.set_mode_succeeds = false;
  ProgressLine line = make(4);
  // The cursor stays on the last column until more text comes.
  term.screen->cursor = {29, 110};
  line.set_message("m");
  term.calls.clear();
  line.finish_and_clear();
  EXPECT_EQ(term.calls, (std::vector<std::string>{
                            "fill ' ' 30 at 0,110",
                            "attr 7 30 at 0,110",
                            "move 0,110",
                        }));
}

}  // namespace
}  // namespace nocto
