/*
 * Checks which byte strings count as well-formed UTF-8 and what decoding the first sequence of a
 * string gives. Two tables drive it: one pairs whole strings with a yes or no answer, the other
 * pairs strings with the expected code point and length. The cases sit on both sides of the
 * encoding's limits, so moving a range check by one breaks at least one row.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

struct Utf8Case {
  // Becomes part of the test's name, so it must be unique in the table and hold just letters,
  // digits and underscores.
  const char* name;
  // A std::string so that a NUL can be data: the "nul" row builds one explicitly, as a "\0"
  // literal would convert to an empty string.
  std::string bytes;
  bool valid;
};

class Utf8Validation : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, AcceptsOnlyWellFormedSequences) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
}

// Neighbours mark the limits: ED 9F BF (U+D7FF) passes and ED A0 80 (U+D800) fails; F4 8F BF BF
// (U+10FFFF) passes and F4 90 80 80 fails. The pair written as two sequences is D83D DE00, which
// stands for U+1F600 in UTF-16 but is still refused here.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Validation,
    ::testing::Values(
        Utf8Case{"empty", "", true}, Utf8Case{"ascii", "--time=30", true},
        Utf8Case{"nul", std::string(1, '\0'), true}, Utf8Case{"two_bytes_lowest", "\xc2\x80", true},
        Utf8Case{"three_bytes_lowest", "\xe0\xa0\x80", true},
        Utf8Case{"before_surrogates", "\xed\x9f\xbf", true},
        Utf8Case{"after_surrogates", "\xee\x80\x80", true},
        Utf8Case{"four_bytes_lowest", "\xf0\x90\x80\x80", true},
        Utf8Case{"highest_code_point", "\xf4\x8f\xbf\xbf", true},
        Utf8Case{"kelvin_sign", "\xe2\x84\xaa", true},
        // Overlong forms of "/" and of NUL.
        Utf8Case{"overlong_two", "\xc0\xaf", false}, Utf8Case{"overlong_nul", "\xc0\x80", false},
        Utf8Case{"overlong_c1", "\xc1\xbf", false},
        Utf8Case{"overlong_three", "\xe0\x9f\xbf", false},
        Utf8Case{"overlong_four", "\xf0\x8f\xbf\xbf", false},
        // Surrogates, which is how an unpaired UTF-16 surrogate is carried.
        Utf8Case{"surrogate_first", "\xed\xa0\x80", false},
        Utf8Case{"surrogate_last", "\xed\xbf\xbf", false},
        Utf8Case{"surrogate_pair_as_two", "\xed\xa0\xbd\xed\xb8\x80", false},
        Utf8Case{"above_max", "\xf4\x90\x80\x80", false},
        Utf8Case{"five_byte_lead", "\xf8\x88\x80\x80\x80", false}, Utf8Case{"ff", "a\xff", false},
        Utf8Case{"lone_continuation", "\x80", false}, Utf8Case{"truncated_two", "\xc3", false},
        Utf8Case{"truncated_four", "\xf0\x9f\x98", false},
        Utf8Case{"bad_continuation", "\xe2\x28\xa1", false},
        Utf8Case{"ascii_after_lead", "\xc3(", false}),
    [](const auto& info) { return info.param.name; });

TEST(Utf8Decode, GivesTheCodePointAndItsLength) {
  // Stops the test on an empty result, since the lines below dereference it.
  ASSERT_TRUE(decode_code_point("\xf0\x9f\x98\x80rest").has_value());
  EXPECT_EQ(decode_code_point("\xf0\x9f\x98\x80rest")->value, U'\U0001f600');
  EXPECT_EQ(decode_code_point("\xf0\x9f\x98\x80rest")->length, 4u);
  EXPECT_EQ(decode_code_point("t30")->value, U't');
  EXPECT_EQ(decode_code_point("t30")->length, 1u);
  EXPECT_FALSE(decode_code_point("").has_value());
}

struct DecodeCase {
  std::string bytes;
  char32_t code_point;
  // Bytes used by the first sequence, not the size of the input. Zero marks a row that must be
  // refused.
  std::size_t length;
};

class DecodeUtf8Table : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Table, TakesOneWellFormedSequence) {
  const std::optional<CodePoint> decoded = decode_code_point(GetParam().bytes);
  EXPECT_EQ(decoded.has_value(), GetParam().length != 0);
  // The check above does not end the test, so an empty result must not be dereferenced here.
  if (decoded) {
    EXPECT_EQ(decoded->length, GetParam().length);
    EXPECT_EQ(decoded->value, GetParam().code_point);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, DecodeUtf8Table,
                         ::testing::Values(DecodeCase{"a", U'a', 1}, DecodeCase{"ab", U'a', 1},
                                           DecodeCase{"\u00A0x", 0xA0, 2},
                                           DecodeCase{"\u212A", 0x212A, 3},
                                           DecodeCase{"\U0001F512", 0x1F512, 4},
                                           DecodeCase{"", 0, 0},
                                           DecodeCase{"\x80", 0, 0},      // continuation byte first
                                           DecodeCase{"\xE2\x84", 0, 0},  // cut short
                                           DecodeCase{"\xC1\x81", 0, 0},  // overlong "A"
                                           DecodeCase{"\xE0\x80\xA0", 0, 0},      // overlong space
                                           DecodeCase{"\xED\xA0\x80", 0, 0},      // surrogate
                                           DecodeCase{"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
                                           DecodeCase{"\xE2\x28\xAA", 0, 0}));  // bad continuation

}  // namespace
}  // namespace nocto
