#include "base/grow_buffer.hpp"

#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace nocto {
namespace {

// How a fake call answers a buffer of a given capacity.
enum class Convention {
  // Too small: the capacity needed, with room for a terminating NUL
  // (GetEnvironmentVariableW).
  says_size,
  // Too small: the text cut off to the buffer, and the capacity returned
  // (GetModuleFileNameW).
  truncates,
  fails,
};

struct FakeCall {
  std::string text;
  Convention convention;
  std::vector<std::size_t> capacities;

  std::size_t operator()(char* data, std::size_t capacity) {
    capacities.push_back(capacity);
    if (convention == Convention::fails) {
      return 0;
    }
    if (text.size() < capacity) {
      text.copy(data, text.size());
      data[text.size()] = '\0';
      return text.size();
    }
    if (convention == Convention::says_size) {
      return text.size() + 1;
    }
    text.copy(data, capacity);
    return capacity;
  }
};

struct GrowCase {
  const char* name;
  std::string text;
  Convention convention;
  std::size_t initial;
  std::size_t limit;
  std::optional<std::string> result;
  std::vector<std::size_t> capacities;
};

class GrowBuffer : public ::testing::TestWithParam<GrowCase> {};

TEST_P(GrowBuffer, CallsAgainWithMoreRoomUntilTheTextFits) {
  const GrowCase& c = GetParam();
  FakeCall call{c.text, c.convention, {}};
  const std::optional<std::string> result = fill_growing_buffer<char>(
      c.initial, c.limit,
      [&call](char* data, std::size_t capacity) { return call(data, capacity); });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(call.capacities, c.capacities);
}

const std::string k10 = "0123456789";

INSTANTIATE_TEST_SUITE_P(
    Cases, GrowBuffer,
    ::testing::Values(
        GrowCase{"fits_at_once", "abc", Convention::says_size, 8, 1000, "abc", {8}},
        // One unit is kept for the NUL: a text as long as the buffer does not
        // fit.
        GrowCase{"exactly_full", "12345678", Convention::says_size, 8, 1000, "12345678", {8, 9}},
        GrowCase{"grows_to_the_size_asked",
                 k10 + k10,
                 Convention::says_size,
                 8,
                 1000,
                 k10 + k10,
                 {8, 21}},
        GrowCase{"doubles_when_cut_off",
                 k10 + k10,
                 Convention::truncates,
                 8,
                 1000,
                 k10 + k10,
                 {8, 16, 32}},
        GrowCase{
            "cut_off_at_the_limit", k10 + k10, Convention::truncates, 4, 8, "01234567", {4, 8}},
        GrowCase{"failure", "abc", Convention::fails, 8, 1000, std::nullopt, {8}},
        GrowCase{
            "empty_text_is_a_failure_too", "", Convention::says_size, 8, 1000, std::nullopt, {8}}),
    [](const ::testing::TestParamInfo<GrowCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nocto
