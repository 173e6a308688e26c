/*
 * Checks parse_steer_command, whose answer has two layers: an empty one means the words are not a
 * command of this kind, and a filled one holds either the parsed command or an error. The table
 * feeds one test body, which takes the success or the refusal path by whether the row has an
 * expected command. Two further tests cover lines that give an empty answer and a request for
 * help.
 */
#include "cli/steer_command.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

using Kind = SteerCommand::Kind;

struct SteerCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<SteerCommand> expected;
  // For a refusal: a part of its text.
  const char* refusal = "";
};

class SteerCommandLine : public ::testing::TestWithParam<SteerCase> {};

TEST_P(SteerCommandLine, Parses) {
  // The rows leave out the program's name, so it is put in front here: the parser takes the whole
  // command line.
  std::vector<std::string> words{"nocto"};
  words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
  const auto parsed = parse_steer_command(words);
  // This has to stop the test, not just record a failure, since the lines below dereference
  // parsed.
  ASSERT_TRUE(parsed);
  if (GetParam().expected) {
    ASSERT_TRUE(*parsed) << plain_text(parsed->error().text);
    EXPECT_EQ(parsed->value(), *GetParam().expected);
    return;
  }
  ASSERT_FALSE(*parsed);
  EXPECT_EQ(parsed->error().exit_status, 2);
  EXPECT_EQ(parsed->error().stream, StreamId::standard_error);
  // An empty refusal would be found at position 0 of any text, so a row without an expected
  // command has to give one.
  EXPECT_NE(plain_text(parsed->error().text).find(GetParam().refusal), std::string::npos)
      << plain_text(parsed->error().text);
}

// The pid comes before the minutes here, the reverse of the command line: --postpone 10 4242 is
// command(Kind::postpone, false, 4242, 10).
SteerCommand command(Kind kind, bool json = false, std::optional<std::uint32_t> pid = std::nullopt,
                     std::uint64_t minutes = 0) {
  return SteerCommand{kind, json, pid, minutes};
}

// The limits for the minutes are inclusive, so 0 and 527041 lie just outside them. -5 is not taken
// as a value at all: its refusal says that one is required, not that it is out of range.
INSTANTIATE_TEST_SUITE_P(
    Table, SteerCommandLine,
    ::testing::Values(
        SteerCase{"status", {"--status"}, command(Kind::status)},
        SteerCase{"status_json", {"--status", "--json"}, command(Kind::status, true)},
        SteerCase{"json_first", {"--json", "--status"}, command(Kind::status, true)},
        SteerCase{"cancel", {"--cancel"}, command(Kind::cancel)},
        SteerCase{"cancel_pid", {"--cancel", "4242"}, command(Kind::cancel, false, 4242)},
        SteerCase{"cancel_attached", {"--cancel=4242"}, command(Kind::cancel, false, 4242)},
        SteerCase{"postpone", {"--postpone", "10"}, command(Kind::postpone, false, {}, 10)},
        SteerCase{
            "postpone_pid", {"--postpone", "10", "4242"}, command(Kind::postpone, false, 4242, 10)},
        SteerCase{"postpone_attached",
                  {"--postpone=10", "4242"},
                  command(Kind::postpone, false, 4242, 10)},
        SteerCase{"version", {"--version"}, command(Kind::version)},
        SteerCase{"json_alone", {"--json"}, std::nullopt, "'--json' can be used only with"},
        SteerCase{"json_with_cancel", {"--cancel", "--json"}, std::nullopt, "only with"},
        SteerCase{"two_commands", {"--status", "--cancel"}, std::nullopt, "cannot be used with"},
        SteerCase{"with_time", {"--status", "-t", "5"}, std::nullopt, "unexpected argument '-t'"},
        SteerCase{"stray_word", {"--status", "now"}, std::nullopt, "unexpected argument 'now'"},
        SteerCase{"bad_pid", {"--cancel", "42x"}, std::nullopt, "not a process id"},
        SteerCase{"zero_pid", {"--cancel", "0"}, std::nullopt, "not a process id"},
        SteerCase{"postpone_missing", {"--postpone"}, std::nullopt, "a value is required"},
        SteerCase{"postpone_zero", {"--postpone", "0"}, std::nullopt, "from 1 to 527040"},
        SteerCase{"postpone_too_much", {"--postpone", "527041"}, std::nullopt, "from 1 to"},
        SteerCase{"postpone_negative", {"--postpone", "-5"}, std::nullopt, "a value is required"},
        SteerCase{"status_value", {"--status=yes"}, std::nullopt, "unexpected value 'yes'"}),
    [](const ::testing::TestParamInfo<SteerCase>& info) { return info.param.name; });

// These give neither a command nor an error. The last has --status after --, where it no longer
// counts as an option.
TEST(SteerCommandLine, TheCountdownsOwnCommandLineIsNotOne) {
  EXPECT_FALSE(parse_steer_command({"nocto", "-t", "5", "-a", "lock"}));
  EXPECT_FALSE(parse_steer_command({"nocto"}));
  EXPECT_FALSE(parse_steer_command({"nocto", "--", "--status"}));
}

TEST(SteerCommandLine, HelpIsTheHelp) {
  const auto parsed = parse_steer_command({"nocto", "--status", "--help"});
  // Help comes through the error side although nothing went wrong; its kind and its status 0 tell
  // it from a refusal.
  ASSERT_TRUE(parsed && !*parsed);
  EXPECT_EQ(parsed->error().kind, CliErrorKind::help_requested);
  EXPECT_EQ(parsed->error().exit_status, 0);
}

}  // namespace
}  // namespace nocto
