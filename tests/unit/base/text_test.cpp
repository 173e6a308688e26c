/*
 * Checks that the two number writers append to a string without touching what it already holds,
 * over values from 0 to the largest 64-bit one.
 */
#include "base/text.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace nocto {
namespace {

struct NumberCase {
  std::uint64_t value;
  std::string decimal;
  // Two digits are a minimum, not a limit: 7 is padded to 07, but 100 stays 100.
  std::string two_digits;
};

class AppendNumber : public ::testing::TestWithParam<NumberCase> {};

// Appended after what is already there, which stays.
TEST_P(AppendNumber, DecimalAndTwoDigits) {
  const NumberCase& c = GetParam();
  std::string decimal = "x=";
  append_decimal(decimal, c.value);
  EXPECT_EQ(decimal, "x=" + c.decimal);
  // A fresh string, so that each writer is checked against the same prefix and not against the
  // other's output.
  std::string two = "x=";
  append_two_digits(two, c.value);
  EXPECT_EQ(two, "x=" + c.two_digits);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendNumber,
                         ::testing::Values(NumberCase{0, "0", "00"}, NumberCase{7, "7", "07"},
                                           NumberCase{10, "10", "10"}, NumberCase{59, "59", "59"},
                                           NumberCase{100, "100", "100"},
                                           NumberCase{std::numeric_limits<std::uint64_t>::max(),
                                                      "18446744073709551615",
                                                      "18446744073709551615"}));

}  // namespace
}  // namespace nocto
