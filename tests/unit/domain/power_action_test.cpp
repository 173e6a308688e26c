#include "domain/power_action.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

const std::string kValidList =
    ". Valid actions are: hibernate, sleep, shutdown, restart, logoff, lock";

struct AcceptCase {
  std::string text;
  PowerAction expected;
};

void PrintTo(const AcceptCase& c, std::ostream* os) {
  *os << "\"" << c.text << "\"";
}

class ParsePowerActionAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(ParsePowerActionAccepts, GivesTheAction) {
  Result<PowerAction, std::string> parsed = parse_power_action(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, ParsePowerActionAccepts,
    ::testing::Values(
        AcceptCase{"hibernate", PowerAction::hibernate}, AcceptCase{"sleep", PowerAction::sleep},
        AcceptCase{"shutdown", PowerAction::shutdown}, AcceptCase{"restart", PowerAction::restart},
        AcceptCase{"logoff", PowerAction::logoff}, AcceptCase{"lock", PowerAction::lock},
        AcceptCase{"SLEEP", PowerAction::sleep}, AcceptCase{"HiBeRnAtE", PowerAction::hibernate},
        AcceptCase{"Lock", PowerAction::lock}, AcceptCase{"SHUTDOWN", PowerAction::shutdown},
        // The Kelvin sign lower-cases to the letter k.
        AcceptCase{"LOC\u212A", PowerAction::lock}, AcceptCase{"loc\u212A", PowerAction::lock}));

class ParsePowerActionRejects : public ::testing::TestWithParam<std::string> {};

// The message quotes the text as given, whatever its case or spacing.
TEST_P(ParsePowerActionRejects, WithTheTextAndTheKeywordList) {
  Result<PowerAction, std::string> parsed = parse_power_action(GetParam());
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "Invalid action: " + GetParam() + kValidList);
}

INSTANTIATE_TEST_SUITE_P(
    NotKeywords, ParsePowerActionRejects,
    ::testing::Values(std::string(""), std::string(" lock"), std::string("lock "),
                      std::string("hib"), std::string("HIB"), std::string("locks"),
                      std::string("log off"), std::string("log-off"), std::string("LOG OFF"),
                      // An embedded NUL is a character like any other.
                      std::string("lock\0", 5),
                      // U+0130 lower-cases to "i" and a combining dot above.
                      std::string("H\u0130BERNATE"),
                      // Lower-casing is not case folding: the long s stays as it is.
                      std::string("\u017Fleep"),
                      // Full-width letters lower-case to full-width letters.
                      std::string("\uFF4C\uFF4F\uFF43\uFF4B"),
                      // The Angstrom sign lower-cases to U+00E5, not to an ASCII letter.
                      std::string("\u212Block"), std::string("lock\u00A0")));

TEST(ParsePowerAction, EmptyTextMessage) {
  Result<PowerAction, std::string> parsed = parse_power_action("");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(),
            "Invalid action: . Valid actions are: hibernate, sleep, shutdown, restart, logoff, "
            "lock");
}

TEST(PowerActionTexts, IconChoosesLabelOrEmoji) {
  EXPECT_EQ(icon(PowerAction::lock, true), " [LOCK]");
  EXPECT_EQ(icon(PowerAction::lock, true).size(), 7u);
  EXPECT_EQ(icon(PowerAction::lock, false), "\U0001F512");
  EXPECT_EQ(icon(PowerAction::hibernate, true), " [HIBERNATE]");
  EXPECT_EQ(icon(PowerAction::hibernate, false), "\U0001F4A4");
}

}  // namespace
}  // namespace nocto
