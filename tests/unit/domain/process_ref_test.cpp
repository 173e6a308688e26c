/*
 * Pins down how parse_process_ref splits text into a process id or a process name, by running one
 * table of texts through one parameterised test. Text of digits alone must give an id from 1 to
 * 4294967295; 4294967296 is refused, not taken as a name. Other non-empty texts in the table come
 * back unchanged as the name, so "7z" and "+42" are names.
 */
#include "domain/process_ref.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

struct RefCase {
  std::string text;
  // Nothing when refused.
  std::optional<ProcessRef> expected;
};

class ParseProcessRef : public ::testing::TestWithParam<RefCase> {};

TEST_P(ParseProcessRef, DigitsAreAnIdAnythingElseAName) {
  Result<ProcessRef, std::string> parsed = parse_process_ref(GetParam().text);
  if (GetParam().expected) {
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), *GetParam().expected);
  } else {
    ASSERT_FALSE(parsed.ok());
    // Only the presence of a message is checked, so its wording can change without touching the
    // table.
    EXPECT_FALSE(parsed.error().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseProcessRef,
    ::testing::Values(RefCase{"4242", ProcessRef{4242, {}}}, RefCase{"1", ProcessRef{1, {}}},
                      RefCase{"4294967295", ProcessRef{4294967295u, {}}},
                      // Leading zeros are still the id.
                      RefCase{"007", ProcessRef{7, {}}},
                      RefCase{"ffmpeg", ProcessRef{std::nullopt, "ffmpeg"}},
                      RefCase{"ffmpeg.exe", ProcessRef{std::nullopt, "ffmpeg.exe"}},
                      RefCase{"7z", ProcessRef{std::nullopt, "7z"}},
                      RefCase{"+42", ProcessRef{std::nullopt, "+42"}}, RefCase{"", std::nullopt},
                      RefCase{"0", std::nullopt}, RefCase{"000", std::nullopt},
                      RefCase{"4294967296", std::nullopt},
                      RefCase{"99999999999999999999999", std::nullopt}));

}  // namespace
}  // namespace nocto
