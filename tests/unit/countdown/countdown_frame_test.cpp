#include "countdown/countdown_frame.hpp"

#include "base/display_width.hpp"
#include "countdown_frame_helpers.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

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

// Either spinner, one frame a step: the running frames in turn, then the
// finished frame.
struct SpinnerCase {
  const char* name;
  SpinnerFrames frames;
  std::uint64_t step;
  bool finished;
  std::string_view frame;
};

class Spinner : public ::testing::TestWithParam<SpinnerCase> {};

TEST_P(Spinner, ShowsOneFrameAStep) {
  const SpinnerCase& c = GetParam();
  EXPECT_EQ(c.frames[spinner_frame_index(c.frames, c.step, c.finished)], c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Spinner,
    ::testing::Values(SpinnerCase{"ascii_0", kAsciiSpinnerFrames, 0, false, "|"},
                      SpinnerCase{"ascii_1", kAsciiSpinnerFrames, 1, false, "/"},
                      SpinnerCase{"ascii_2", kAsciiSpinnerFrames, 2, false, "-"},
                      SpinnerCase{"ascii_3", kAsciiSpinnerFrames, 3, false, "\\"},
                      SpinnerCase{"ascii_4_starts_again", kAsciiSpinnerFrames, 4, false, "|"},
                      SpinnerCase{"ascii_last_step", kAsciiSpinnerFrames, UINT64_MAX, false, "\\"},
                      SpinnerCase{"ascii_finished", kAsciiSpinnerFrames, 2, true, " "},
                      SpinnerCase{"braille_3", kSpinnerFrames, 3, false, "\u2819"},
                      SpinnerCase{"braille_29_starts_again", kSpinnerFrames, 29, false, "\u2801"},
                      SpinnerCase{"braille_finished", kSpinnerFrames, 7, true, " "}),
    [](const auto& info) { return info.param.name; });

TEST(Spinner, AsciiFramesAreOneAsciiColumnEach) {
  for (const std::string_view frame : kAsciiSpinnerFrames) {
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_LT(static_cast<unsigned char>(frame[0]), 0x80);
    EXPECT_EQ(display_width(frame), 1u);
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

}  // namespace
}  // namespace nocto
