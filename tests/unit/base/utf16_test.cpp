/*
 * Checks the conversions between UTF-16 and UTF-8 in both directions. Well-formed text must
 * survive the round trip, and both UTF-16 converters must agree on it. Unpaired surrogates are
 * either reported as an error by utf16_to_utf8 or encoded one by one by
 * utf16_to_utf8_keeping_surrogates, whose output is then not valid UTF-8.
 */
#include "base/utf16.hpp"

#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

struct GoodCase {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

class Utf16ToUtf8 : public ::testing::TestWithParam<GoodCase> {};

TEST_P(Utf16ToUtf8, ConvertsWellFormedText) {
  const GoodCase& c = GetParam();
  Result<std::string, UnpairedSurrogate> converted = utf16_to_utf8(c.utf16);
  // Ends the test on failure, since value() is read next.
  ASSERT_TRUE(converted.ok());
  EXPECT_EQ(converted.value(), c.utf8);
  EXPECT_EQ(utf16_to_utf8_keeping_surrogates(c.utf16), c.utf8);
  EXPECT_TRUE(is_valid_utf8(converted.value()));
  EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
}

// The rows sit at the edges where the encoded length changes: U+07FF takes two bytes, U+0800 three
// and U+10000 four. The NUL row gives its length explicitly, because a literal would end at the
// NUL and test an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToUtf8,
    ::testing::Values(GoodCase{"empty", u"", ""}, GoodCase{"ascii", u"-t 30", "-t 30"},
                      GoodCase{"nul", std::u16string(1, u'\0'), std::string(1, '\0')},
                      GoodCase{"two_bytes", u"\u00e9\u07ff", "\xc3\xa9\xdf\xbf"},
                      GoodCase{"three_bytes", u"\u0800\uffff", "\xe0\xa0\x80\xef\xbf\xbf"},
                      GoodCase{"just_below_surrogates", u"\ud7ff", "\xed\x9f\xbf"},
                      GoodCase{"just_above_surrogates", u"\ue000", "\xee\x80\x80"},
                      GoodCase{"pair_lowest", u"\U00010000", "\xf0\x90\x80\x80"},
                      GoodCase{"pair_highest", u"\U0010ffff", "\xf4\x8f\xbf\xbf"},
                      GoodCase{"emoji", u"a\U0001f600b",
                               "a\xf0\x9f\x98\x80"
                               "b"}),
    [](const auto& info) { return info.param.name; });

struct BadCase {
  const char* name;
  std::u16string utf16;
  // The index of the first unpaired unit, counted in UTF-16 units from 0, and the unit itself.
  UnpairedSurrogate first;
  std::string kept;
};

class UnpairedSurrogates : public ::testing::TestWithParam<BadCase> {};

TEST_P(UnpairedSurrogates, AreReportedOrKeptInAFormStrictReadersRefuse) {
  const BadCase& c = GetParam();
  Result<std::string, UnpairedSurrogate> converted = utf16_to_utf8(c.utf16);
  ASSERT_FALSE(converted.ok());
  EXPECT_EQ(converted.error(), c.first);

  const std::string kept = utf16_to_utf8_keeping_surrogates(c.utf16);
  EXPECT_EQ(kept, c.kept);
  EXPECT_FALSE(is_valid_utf8(kept));
}

// In two_highs the first 0xD83D has no low surrogate after it and is kept as three bytes, while
// the second pairs with 0xDE00 to give U+1F600 in four. The units are written as numbers because a
// literal may not name a surrogate.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnpairedSurrogates,
    ::testing::Values(
        BadCase{"lone_high", std::u16string{u'a', char16_t(0xD800)}, {1, 0xD800}, "a\xed\xa0\x80"},
        BadCase{"lone_low",
                std::u16string{char16_t(0xDFFF), u'b'},
                {0, 0xDFFF},
                "\xed\xbf\xbf"
                "b"},
        BadCase{"low_before_high",
                std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                {0, 0xDC00},
                "\xed\xb0\x80\xed\xa0\x80"},
        BadCase{"two_highs",
                std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
                {0, 0xD83D},
                "\xed\xa0\xbd\xf0\x9f\x98\x80"},
        BadCase{"high_at_end",
                std::u16string{u'x', u'y', char16_t(0xDBFF)},
                {2, 0xDBFF},
                "xy\xed\xaf\xbf"}),
    [](const auto& info) { return info.param.name; });

// The count follows the bytes and not the sequence they seem to begin: the three bytes of an
// encoded surrogate give three U+FFFD. Valid characters next to them, such as the b and the
// exclamation mark, are kept.
TEST(Utf8ToUtf16, EachByteOutsideAWellFormedSequenceBecomesOneReplacementCharacter) {
  EXPECT_EQ(utf8_to_utf16("a\x80"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(utf8_to_utf16("\xE2\x84"), u"\uFFFD\uFFFD");            // cut short
  EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate
  EXPECT_EQ(utf8_to_utf16("\xC1\x81!"), u"\uFFFD\uFFFD!");          // overlong
}

}  // namespace
}  // namespace nocto
