#include "base/display_width.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

struct WidthCase {
  const char* name;
  std::string text;
  std::size_t width;
};

class DisplayWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidth, CountsTerminalColumns) {
  EXPECT_EQ(display_width(GetParam().text), GetParam().width) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DisplayWidth,
    ::testing::Values(WidthCase{"ascii", "4:59 remaining  ", 16}, WidthCase{"empty", "", 0},
                      // Escape sequences take no column, wherever they stand.
                      WidthCase{"sgr", "\x1b[32m\u2801\x1b[0m [", 3},
                      WidthCase{"cursor_moves", "\x1b[1A\r\x1b[2K\x1b[?25l", 0},
                      WidthCase{"osc_bel_and_st", "\x1b]0;title\aab\x1b]0;t\x1b\\c", 3},
                      WidthCase{"lone_escape_at_end", "ab\x1b", 2},
                      // The characters of the countdown line itself are one column each.
                      WidthCase{"braille", "\u2801\u2809\u2819", 3},
                      WidthCase{"blocks", "\u2588\u2589\u258A\u258B\u258C\u258D\u258E\u258F", 8},
                      WidthCase{"wide_cjk", "\u6f22\u5b57", 4}, WidthCase{"fullwidth", "\uFF21", 2},
                      WidthCase{"emoji_presentation", "\u23F0 \U0001F4A4", 5},
                      // The timer is a text-default emoji: one column alone, two with U+FE0F.
                      WidthCase{"timer_alone", "\u23F1", 1},
                      WidthCase{"timer_emoji", "\u23F1\uFE0F", 2},
                      WidthCase{"timer_message", "\u23F1\uFE0F  4:59 remaining  ", 20},
                      // U+FE0F widens only a one-column emoji: after a letter or a wide
                      // emoji it adds nothing.
                      WidthCase{"selector_after_letter", "a\uFE0F", 1},
                      WidthCase{"selector_after_wide_emoji", "\u23F0\uFE0F", 2},
                      WidthCase{"selector_after_escape", "\u23F1\x1b[0m\uFE0F", 1},
                      WidthCase{"combining_acute", "e\u0301", 1},
                      WidthCase{"zero_width_joiner", "\U0001F468\u200D\U0001F469", 4},
                      WidthCase{"controls", "a\tb\n\x7f\u0085", 2},
                      // Bytes that are not UTF-8 take a column each, like a replacement
                      // character; a truncated sequence does not swallow what follows.
                      WidthCase{"invalid_bytes", "a\xff\xfe", 3},
                      WidthCase{"truncated", "\xe2\x8f", 2}, WidthCase{"overlong", "\xc0\xaf", 2},
                      WidthCase{"surrogate", "\xed\xa0\x80", 3},
                      // Runs of one character, as in a bar: each repeat counts,
                      // widens and breaks off like the first.
                      WidthCase{"repeated_bar", "\u258F\u258F\u258F\u258F", 4},
                      WidthCase{"repeated_wide", "\u6f22\u6f22\u6f22", 6},
                      WidthCase{"repeated_text_emoji_widened", "\u23F1\u23F1\uFE0F\u23F1", 4},
                      WidthCase{"truncated_then_whole", "\xe2\x96\xe2\x96\x8f\xe2\x96", 5},
                      WidthCase{"whole_then_truncated", "\xe2\x96\x8f\xe2\x96", 3}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST(CodePointWidth, TableEdges) {
  EXPECT_EQ(code_point_width(0x1100), 2);    // first Hangul Jamo, wide
  EXPECT_EQ(code_point_width(0x115F), 2);    // last wide Jamo
  EXPECT_EQ(code_point_width(0x1160), 1);    // a medial vowel, neutral
  EXPECT_EQ(code_point_width(0x20000), 2);   // CJK extension B
  EXPECT_EQ(code_point_width(0x10FFFF), 1);  // unassigned
  EXPECT_EQ(code_point_width(0xFE0F), 0);
}

}  // namespace
}  // namespace nocto
