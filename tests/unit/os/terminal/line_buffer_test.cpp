#include "os/terminal/line_buffer.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

struct LineBufferCase {
  const char* name;
  std::vector<std::string> writes;
  // What each write hands on, then what a flush takes at the end.
  std::vector<std::string> passed;
  std::string flushed;
};

class LineBuffering : public ::testing::TestWithParam<LineBufferCase> {};

// Only whole lines go on; the text after the last line feed waits for the
// next write or the flush, and nothing is lost or passed twice.
TEST_P(LineBuffering, PassesWholeLinesAndHoldsTheRest) {
  const LineBufferCase& c = GetParam();
  LineBuffer buffer;
  std::vector<std::string> passed;
  for (const std::string& text : c.writes) {
    passed.emplace_back(buffer.add(text));
  }
  EXPECT_EQ(passed, c.passed);
  EXPECT_EQ(buffer.take(), c.flushed);
  EXPECT_EQ(buffer.take(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBuffering,
    ::testing::Values(
        LineBufferCase{"one_line", {"Nocto\n"}, {"Nocto\n"}, ""},
        LineBufferCase{"partial_held", {"Press"}, {""}, "Press"},
        LineBufferCase{"completed_later", {"Press ", "Ctrl+C\n"}, {"", "Press Ctrl+C\n"}, ""},
        LineBufferCase{"up_to_last_line_feed", {"a\nb\nc"}, {"a\nb\n"}, "c"},
        LineBufferCase{"held_then_more_lines", {"a", "b\nc\nd"}, {"", "ab\nc\n"}, "d"},
        LineBufferCase{"held_twice", {"a", "b\nc", "d\n"}, {"", "ab\n", "cd\n"}, ""},
        LineBufferCase{"empty_writes", {"", "x", ""}, {"", "", ""}, "x"},
        LineBufferCase{"only_line_feeds", {"\n\n"}, {"\n\n"}, ""}),
    [](const ::testing::TestParamInfo<LineBufferCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nocto
