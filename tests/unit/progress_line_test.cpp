#include "countdown/progress_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/display_width.hpp"
#include "console_fakes.hpp"
#include "fakes.hpp"

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeConsoleApi;
using testing::FakeEnvironment;
using testing::FakeOutput;

const ProgressChars kBlocks = ProgressChars::parse(kBlockProgressChars).value();
const ProgressChars kAscii = ProgressChars::parse(kAsciiProgressChars).value();

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

TEST(ProgressCharSets, TheCountdownSetsAreValid) {
  EXPECT_EQ(kBlocks.chars().size(), 8u);
  EXPECT_EQ(kBlocks.chars()[3], "\u258B");
  EXPECT_EQ(kBlocks.cell_width(), 1u);
  EXPECT_EQ(kAscii.chars(), (std::vector<std::string>{"#", ">", "-"}));
}

TEST(ProgressCharSets, RefusesShortListsAndUnequalWidths) {
  EXPECT_FALSE(ProgressChars::parse(""));
  EXPECT_FALSE(ProgressChars::parse("#"));
  EXPECT_FALSE(ProgressChars::parse("#\u6f22"));
  EXPECT_FALSE(ProgressChars::parse("\u0301\u0302"));  // combining marks: no width at all
  std::optional<ProgressChars> wide = ProgressChars::parse("\u6f22\u5b57");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->cell_width(), 2u);
}

TEST(SpinnerFrames, RunsThroughTwentyNineFramesThenShowsSpaceWhenFinished) {
  EXPECT_EQ(spinner_frame(0, false), "\u2801");
  EXPECT_EQ(spinner_frame(3, false), "\u2819");
  EXPECT_EQ(spinner_frame(28, false), "\u2808");
  EXPECT_EQ(spinner_frame(29, false), "\u2801");
  EXPECT_EQ(spinner_frame(UINT64_MAX, false), kSpinnerFrames[UINT64_MAX % 29]);
  EXPECT_EQ(spinner_frame(5, true), " ");
  for (std::size_t i = 0; i + 1 < kSpinnerFrames.size(); ++i) {
    EXPECT_EQ(display_width(kSpinnerFrames[i]), 1u) << i;
  }
}

TEST(BarFraction, LimitsAndSpecialCases) {
  EXPECT_EQ(progress_fraction(0, 0), 0.0f);
  EXPECT_EQ(progress_fraction(5, 0), 1.0f);
  EXPECT_EQ(progress_fraction(60, 300), 0.2f);
  EXPECT_EQ(progress_fraction(400, 300), 1.0f);
  EXPECT_EQ(progress_fraction(UINT64_MAX, UINT64_MAX), 1.0f);
}

// One frame: a table of fractions, widths and both character sets.
struct FrameCase {
  const char* name;
  const ProgressChars* chars;
  std::uint64_t position;
  std::uint64_t length;
  std::size_t width;
  bool colour;
  std::string message;
  std::string expected;
};

class CountdownFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CountdownFrame, Formats) {
  const FrameCase& c = GetParam();
  const std::string frame =
      format_countdown_line(spinner_frame(3, false), progress_fraction(c.position, c.length),
                            *c.chars, c.message, c.width, c.colour);
  EXPECT_EQ(frame, c.expected);
}

// With an empty message a 15-column terminal leaves 10 cells.
INSTANTIATE_TEST_SUITE_P(
    Table, CountdownFrame,
    ::testing::Values(
        // The worked example: 80 columns, 57 cells, fill 11.4.
        FrameCase{"ascii_80_columns", &kAscii, 60, 300, 80, false, "  4:00 remaining  ",
                  "\u2819 [" + std::string(11, '#') + ">" + std::string(45, '-') +
                      "]   4:00 remaining  "},
        FrameCase{"ascii_empty", &kAscii, 0, 300, 15, false, "", "\u2819 [----------] "},
        FrameCase{"ascii_quarter", &kAscii, 1, 4, 15, false, "", "\u2819 [##>-------] "},
        // A whole-number fill below the width still gets a head.
        FrameCase{"ascii_half", &kAscii, 1, 2, 15, false, "", "\u2819 [#####>----] "},
        FrameCase{"ascii_full", &kAscii, 300, 300, 15, false, "", "\u2819 [##########] "},
        FrameCase{"blocks_empty", &kBlocks, 0, 300, 15, false, "",
                  "\u2819 [" + repeat("\u258F", 10) + "] "},
        FrameCase{"blocks_quarter", &kBlocks, 1, 4, 15, false, "",
                  "\u2819 [\u2588\u2588\u258B" + repeat("\u258F", 7) + "] "},
        FrameCase{"blocks_full", &kBlocks, 4, 4, 15, false, "",
                  "\u2819 [" + repeat("\u2588", 10) + "] "},
        // Narrower than the text around the bar: no cells at all.
        FrameCase{"narrow", &kAscii, 1, 2, 10, false, "  0:01 remaining  ",
                  "\u2819 []   0:01 remaining  "},
        // The timer emoji takes two columns, so the bar one less.
        FrameCase{"timer_emoji", &kAscii, 0, 1, 27, false, "\u23F1\uFE0F  0:01 remaining  ",
                  "\u2819 [--] \u23F1\uFE0F  0:01 remaining  "},
        // Colour: green spinner, cyan bar, blue empty cells inside it.
        FrameCase{"colour_quarter", &kBlocks, 1, 4, 15, true, "",
                  "\x1b[32m\u2819\x1b[0m [\x1b[36m\u2588\u2588\u258B\x1b[34m" +
                      repeat("\u258F", 7) + "\x1b[0m\x1b[0m] "},
        // No empty cells: the blue run is still opened and closed.
        FrameCase{"colour_full", &kAscii, 2, 2, 15, true, "x",
                  "\x1b[32m\u2819\x1b[0m [\x1b[36m#########\x1b[34m\x1b[0m\x1b[0m] x"}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// A frame placed on a narrow terminal: the rows counted are the rows a
// terminal uses, since no wide character is left across the last column.
struct LayoutCase {
  const char* name;
  std::size_t width;
  std::string line;
  std::string text;
  std::size_t rows;
};

class FrameOnTerminal : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FrameOnTerminal, WrapsAsATerminalDoes) {
  const LayoutCase& c = GetParam();
  const FrameLayout frame = lay_out_frame(c.line, c.width);
  EXPECT_EQ(frame.text, c.text);
  EXPECT_EQ(frame.rows, c.rows);
  // Every row is filled to its end, so the cursor ends on the last row.
  EXPECT_EQ(display_width(frame.text), c.rows * c.width);
}

const std::string kTimer = "⏱️";

INSTANTIATE_TEST_SUITE_P(
    Table, FrameOnTerminal,
    ::testing::Values(
        LayoutCase{"empty", 4, "", "    ", 1}, LayoutCase{"padded", 5, "abc", "abc  ", 1},
        LayoutCase{"exact", 3, "abc", "abc", 1}, LayoutCase{"wrapped", 3, "abcd", "abcd  ", 2},
        // The wide timer would straddle: a space takes the last
        // column and the timer opens the next row.
        LayoutCase{"wide_at_last_column", 3, "ab" + kTimer + "c", "ab " + kTimer + "c", 2},
        LayoutCase{"two_columns", 2, "a" + kTimer + "b", "a " + kTimer + "b ", 3},
        LayoutCase{"wide_fits", 2, kTimer + kTimer, kTimer + kTimer, 2},
        // No row of one column can hold a wide character.
        LayoutCase{"one_column", 1, "a" + kTimer + "b", "ab", 2},
        LayoutCase{"one_column_cjk", 1, "一", " ", 1},
        // Escape sequences and marks take no place of their own.
        LayoutCase{"escapes", 2, "\x1b[32ma\x1b[0mbc", "\x1b[32ma\x1b[0mbc ", 2},
        LayoutCase{"mark_after_full_row", 1, "éx", "éx", 2},
        LayoutCase{"invalid_byte", 2,
                   "a\xFF"
                   "b",
                   "a\xFF"
                   "b ",
                   2},
        // The countdown's line on six columns: the timer moves
        // to the second row.
        LayoutCase{"countdown_six_columns", 6, "⠁ [] " + kTimer + "  0:59 remaining  ",
                   "⠁ []  " + kTimer + "  0:59 remaining      ", 5}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// The countdown's frame takes a shortcut when its line fits on a row: it must
// give what the general layout gives for every width, on either side of the
// point where the line stops fitting.
TEST(CountdownFrameLayout, MatchesTheGeneralLayoutAtEveryWidth) {
  const std::string messages[] = {"", "  4:00 remaining  ", kTimer + "  0:59 remaining  ",
                                  kTimer + "  12:05 until 23:30  "};
  for (const ProgressChars* chars : {&kAscii, &kBlocks}) {
    for (const bool colour : {false, true}) {
      for (const std::string& message : messages) {
        for (const float fraction : {0.0f, 0.37f, 1.0f}) {
          for (std::size_t width = 1; width <= 90; ++width) {
            const CountdownLine line = compose_countdown_line(spinner_frame(3, false), fraction,
                                                              *chars, message, width, colour);
            EXPECT_EQ(line.columns, display_width(line.text));
            const FrameLayout expected = lay_out_frame(line.text, width);
            // Appended after what a draw puts first, which it must leave as it is.
            std::string out = "\r\x1b[2K";
            const std::size_t rows = append_countdown_frame(out, spinner_frame(3, false), fraction,
                                                            *chars, message, width, colour);
            EXPECT_EQ(out, "\r\x1b[2K" + expected.text) << width << " " << message;
            EXPECT_EQ(rows, expected.rows) << width << " " << message;
          }
        }
      }
    }
  }
}

// The head cell of the block set by the fractional part of the fill.
struct HeadCase {
  float fraction;
  const char* head;
};

class BlockHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(BlockHead, FollowsTheSixthsOfTheFill) {
  EXPECT_EQ(bar_text(GetParam().fraction, 1, kBlocks, false), GetParam().head);
}

INSTANTIATE_TEST_SUITE_P(Sixths, BlockHead,
                         ::testing::Values(HeadCase{0.0f, "\u258F"}, HeadCase{0.05f, "\u258E"},
                                           HeadCase{0.2f, "\u258D"}, HeadCase{0.4f, "\u258C"},
                                           HeadCase{0.55f, "\u258B"}, HeadCase{0.7f, "\u258A"},
                                           HeadCase{0.9f, "\u2589"},
                                           HeadCase{0.99999994f, "\u2589"},
                                           HeadCase{1.0f, "\u2588"}));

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

struct FlagsCase {
  const char* name;
  std::optional<std::uint32_t> err_mode;
  std::optional<std::uint32_t> other_mode;
  std::optional<std::string> file_name;
  bool terminal;
  bool escape;
};

class StderrTerminalFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(StderrTerminalFlags, DecideTerminalAndEscapeSequences) {
  const FlagsCase& c = GetParam();
  FakeConsoleApi t;
  if (c.err_mode) {
    t.modes[StdHandle::error] = *c.err_mode;
  }
  if (c.other_mode) {
    t.modes[StdHandle::output] = *c.other_mode;
  }
  t.name = c.file_name;
  const TerminalFlags flags = terminal_flags(t, StdHandle::error);
  EXPECT_EQ(flags.terminal, c.terminal);
  EXPECT_EQ(flags.escape_sequences, c.escape);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StderrTerminalFlags,
    ::testing::Values(FlagsCase{"vt_console", 0x7, std::nullopt, std::nullopt, true, true},
                      FlagsCase{"legacy_console", 0x3, std::nullopt, std::nullopt, true, false},
                      FlagsCase{"redirected_beside_console", std::nullopt, 0x7,
                                "\\msys-1888ae32e00d56aa-pty0-to-master", false, false},
                      FlagsCase{"msys_pty", std::nullopt, std::nullopt,
                                "\\msys-1888ae32e00d56aa-pty0-to-master", true, true},
                      FlagsCase{"cygwin_pty", std::nullopt, std::nullopt,
                                "\\cygwin-0123-pty1-from-master", true, true},
                      FlagsCase{"msys_pipe_not_pty", std::nullopt, std::nullopt,
                                "\\msys-1888ae32-pipe", false, false},
                      FlagsCase{"plain_pipe", std::nullopt, std::nullopt, "\\pipe-pty", false,
                                false},
                      FlagsCase{"nothing", std::nullopt, std::nullopt, std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<FlagsCase>& info) { return info.param.name; });

struct ColourCase {
  const char* name;
  TerminalFlags flags;
  std::map<std::string, std::string> env;
  bool set_mode_succeeds;
  bool colour;
};

class StderrColourTable : public ::testing::TestWithParam<ColourCase> {};

TEST_P(StderrColourTable, FollowsTerminalAndVariables) {
  const ColourCase& c = GetParam();
  FakeEnvironment env;
  for (const auto& [k, v] : c.env) {
    env.set(k, v);
  }
  FakeConsoleApi t;
  t.modes[StdHandle::error] = 0x3;
  t.set_mode_succeeds = c.set_mode_succeeds;
  EXPECT_EQ(decide_standard_error_colour(env, t, c.flags), c.colour);
}

constexpr TerminalFlags kVt{true, true};
constexpr TerminalFlags kLegacy{true, false};
constexpr TerminalFlags kFile{false, false};

INSTANTIATE_TEST_SUITE_P(
    Table, StderrColourTable,
    ::testing::Values(
        ColourCase{"tty", kVt, {}, true, true}, ColourCase{"file", kFile, {}, true, false},
        ColourCase{"no_color", kVt, {{"NO_COLOR", "1"}}, true, false},
        ColourCase{"no_color_empty", kVt, {{"NO_COLOR", ""}}, true, false},
        ColourCase{"dumb", kVt, {{"TERM", "dumb"}}, true, false},
        ColourCase{"clicolor_0", kVt, {{"CLICOLOR", "0"}}, true, false},
        ColourCase{"clicolor_1", kVt, {{"CLICOLOR", "1"}}, true, true},
        ColourCase{"force_file", kFile, {{"CLICOLOR_FORCE", "1"}}, true, true},
        ColourCase{
            "force_over_no_color", kVt, {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, true},
        ColourCase{"force_0", kFile, {{"CLICOLOR_FORCE", "0"}}, true, false},
        ColourCase{"legacy_switched_on", kLegacy, {}, true, true},
        ColourCase{"legacy_refused", kLegacy, {}, false, false},
        // TERM matters only where escape sequences are native.
        ColourCase{"legacy_dumb", kLegacy, {{"TERM", "dumb"}}, true, true}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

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

TEST(StderrTerminalSize, WindowOrTheDefault) {
  FakeConsoleApi t = FakeConsoleApi::tty(120, 40);
  EXPECT_EQ(terminal_size(t).width, 120u);
  EXPECT_EQ(terminal_size(t).height, 40u);
  t.screen.reset();
  EXPECT_EQ(terminal_size(t).width, 79u);
  EXPECT_EQ(terminal_size(t).height, 24u);
  t.screen = ConsoleScreenInfo{};
  t.screen->window_right = -1;
  EXPECT_EQ(terminal_size(t).width, 79u);
}

// A line on a fake terminal, with colour off unless the test asks.
class CountdownLine : public ::testing::Test {
 protected:
  ProgressLine make(std::uint64_t length) {
    return ProgressLine(length, kAscii, term, err, clock, colour);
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
  ProgressLine line(4, kAscii, term, err, clock, on);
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
