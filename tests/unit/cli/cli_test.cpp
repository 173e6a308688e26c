/*
 * Runs lists of words through the command line parser and compares either the filled options or
 * the exact refusal: its kind, text, stream and exit status. Most tests go through one helper that
 * empties a shared call log, puts a program name in front and passes in fake value parsers, so the
 * log afterwards describes that one run. Expected messages are put together from small text
 * builders that mirror the parts of a real message, first in plain form and later with ANSI
 * styling. A few tests use the real value parsers, and the last one writes finished messages to
 * fake outputs.
 */
#include "cli/command_line.hpp"
#include "cli/scanner.hpp"
#include "cli/texts.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

using testing::FakeEnvironment;
using testing::FakeOutput;

// Stand-ins for the value parsers: they accept a few texts, refuse the rest
// with a message that names the text, and log every call.
std::vector<std::string> g_parser_calls;

// Logs before it decides, so a refused text shows up in the log too: "abc" leaves "time:abc". The
// angle brackets in the message make empty texts and outer spaces visible, as in "no time in < 30
// >".
Result<TimeSpec, std::string> fake_time(std::string_view text) {
  g_parser_calls.push_back("time:" + std::string(text));
  if (text == "30") {
    return TimeSpec{Minutes{30}};
  }
  if (text == "14:30") {
    return TimeSpec{ClockTime{14, 30, 0, false}};
  }
  return make_err("no time in <" + std::string(text) + ">");
}

// Matches exact lower-case words and knows just two actions, so a text such as "nap" is refused
// here whatever the real parser does.
Result<PowerAction, std::string> fake_action(std::string_view text) {
  g_parser_calls.push_back("action:" + std::string(text));
  if (text == "lock") {
    return PowerAction::lock;
  }
  if (text == "sleep") {
    return PowerAction::sleep;
  }
  return make_err("no action in <" + std::string(text) + ">");
}

// The time parser comes first, then the action parser. Calls that leave this argument out use the
// real parsers instead.
constexpr ValueParsers kFakeParsers{&fake_time, &fake_action};

// The parser takes the first word as the program name, so even an empty argument list becomes one
// word here. A test that needs no words at all has to call the parser directly.
std::vector<std::string> command(std::vector<std::string> args, std::string program = "nocto") {
  args.insert(args.begin(), std::move(program));
  return args;
}

// Clearing first makes the log cover this call alone. Tests that call parse_command_line with the
// fakes directly add to whatever the log already holds, so they should not compare it.
Result<CliOptions, CommandLineExit> parse(const std::vector<std::string>& args) {
  g_parser_calls.clear();
  return parse_command_line(command(args), kFakeParsers);
}

// Compared as a whole with the plain help text, so a changed space or line break fails the test.
// The adjacent literals are joined without anything between them: a line ends just where "\n" is
// written, and splitting a long literal changes nothing.
const std::string kHelp =
    "A Windows power management utility with countdown timer\n"
    "\n"
    "Usage: nocto.exe [OPTIONS] --time <TIME> --action <ACTION>\n"
    "\n"
    "Options:\n"
    "  -t, --time <TIME>       Time specification: either minutes (e.g., '30', '0' for immediate) "
    "or target time (e.g., '14:30', '2:30 PM')\n"
    "  -a, --action <ACTION>   Power action to execute [hibernate, sleep, shutdown, restart, "
    "logoff, lock]\n"
    "  -A, --ascii             Use ASCII characters only (no Unicode/emojis)\n"
    "  -f, --flush             Flush all file system buffers to disk before executing action "
    "(Admin required)\n"
    "      --after <PID|NAME>  Start the countdown only once this process has ended: a process id, "
    "or an executable name for every process of that name (may be given more than once)\n"
    "  -h, --help              Print help\n"
    "\n"
    "Steering a running countdown (each a command of its own):\n"
    "      --status [--json]           List this user's pending countdowns: process id, action, "
    "set time, time left, flush, user\n"
    "      --cancel [PID]              Cancel the countdown PID, or this user's only one\n"
    "      --postpone <MINUTES> [PID]  Move the end of the countdown PID, or of this user's only "
    "one, later by MINUTES\n"
    "      --version                   Print the version\n"
    "  Their exit status: 0 done, 1 failed, 2 bad request, 3 nothing pending, 4 refused\n";

// --- accepted command lines -------------------------------------------------

struct AcceptedCase {
  const char* name;
  // The words after the program name, which the parse helper adds.
  std::vector<std::string> args;
  TimeSpec time;
  PowerAction action;
  bool ascii;
  bool flush;
  // The expected log, in the order the values stand on the command line. The row that gives "-a
  // sleep" before "-t 14:30" expects "action:sleep" first.
  std::vector<std::string> calls;
};

class Accepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, FillsEveryField) {
  const AcceptedCase& c = GetParam();
  Result<CliOptions, CommandLineExit> result = parse(c.args);
  // Stops here on a refusal, because value() is read below. The refusal's text is built for the
  // failure message just when the check fails, so error() is not called on a good result.
  ASSERT_TRUE(result.ok()) << plain_text(result.error().text);
  EXPECT_EQ(result.value().time, c.time);
  EXPECT_EQ(result.value().action, c.action);
  EXPECT_EQ(result.value().ascii, c.ascii);
  EXPECT_EQ(result.value().flush, c.flush);
  // Compares the whole log, so a value parsed twice, or parsed in another order, fails even if the
  // resulting options are right.
  EXPECT_EQ(g_parser_calls, c.calls);
}

const TimeSpec k30 = Minutes{30};
const TimeSpec k1430 = ClockTime{14, 30, 0, false};
const std::vector<std::string> kTimeThenAction{"time:30", "action:lock"};

// Shows the spellings that mean the same thing. In a cluster, letters are switches until one takes
// a value, which then gets the rest of the word: "-At30" is ASCII plus time "30". If nothing is
// left, as in "-fAt", the next word is the value. One "=" after a short option is dropped, so
// "-t=30" also hands over "30". A "--" at the end adds nothing and is no error.
INSTANTIATE_TEST_SUITE_P(Cases, Accepted,
                         ::testing::Values(AcceptedCase{"short_separate",
                                                        {"-t", "30", "-a", "lock"},
                                                        k30,
                                                        PowerAction::lock,
                                                        false,
                                                        false,
                                                        kTimeThenAction},
                                           AcceptedCase{"long_separate",
                                                        {"--time", "30", "--action", "lock"},
                                                        k30,
                                                        PowerAction::lock,
                                                        false,
                                                        false,
                                                        kTimeThenAction},
                                           AcceptedCase{"long_equals",
                                                        {"--time=30", "--action=lock"},
                                                        k30,
                                                        PowerAction::lock,
                                                        false,
                                                        false,
                                                        kTimeThenAction},
                                           AcceptedCase{"short_attached",
                                                        {"-t30", "-alock"},
                                                        k30,
                                                        PowerAction::lock,
                                                        false,
                                                        false,
                                                        kTimeThenAction},
                                           AcceptedCase{"short_attached_after_equals",
                                                        {"-t=30", "-a=lock"},
                                                        k30,
                                                        PowerAction::lock,
                                                        false,
                                                        false,
                                                        kTimeThenAction},
                                           AcceptedCase{"cluster_with_value",
                                                        {"-At30", "-a", "lock"},
                                                        k30,
                                                        PowerAction::lock,
                                                        true,
                                                        false,
                                                        kTimeThenAction},
                                           AcceptedCase{"cluster_value_next_word",
                                                        {"-fAt", "30", "-a", "lock"},
                                                        k30,
                                                        PowerAction::lock,
                                                        true,
                                                        true,
                                                        kTimeThenAction},
                                           AcceptedCase{
                                               "switches_long",
                                               {"--flush", "-a", "sleep", "--ascii", "-t", "14:30"},
                                               k1430,
                                               PowerAction::sleep,
                                               true,
                                               true,
                                               {"action:sleep", "time:14:30"}},
                                           AcceptedCase{"double_dash_at_end",
                                                        {"-t", "30", "-a", "lock", "--"},
                                                        k30,
                                                        PowerAction::lock,
                                                        false,
                                                        false,
                                                        kTimeThenAction}),
                         [](const auto& info) { return info.param.name; });

// --- help ---------------------------------------------------------------------

TEST(Help, TextWithProgramNameFromPath) {
  // Checks the text twice, built directly and then reached through the parser. The second way also
  // shows that the folder is cut from the program path: "C:\Tools\nocto.exe" gives "nocto.exe" in
  // the usage line.
  EXPECT_EQ(plain_text(help_text("nocto.exe")), kHelp);
  Result<CliOptions, CommandLineExit> result =
      parse_command_line(command({"--help"}, "C:\\Tools\\nocto.exe"), kFakeParsers);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(plain_text(result.error().text), kHelp);
}

class HelpRequested : public ::testing::TestWithParam<std::vector<std::string>> {};

// Asking for help still comes back on the error side of the result, as a finished message with a
// status to exit with. Kind, stream and status set it apart from a real refusal, so a caller must
// not take "not ok" to mean failure.
TEST_P(HelpRequested, OnStandardOutputWithStatusZero) {
  Result<CliOptions, CommandLineExit> result = parse(GetParam());
  ASSERT_FALSE(result.ok());
  const CommandLineExit& e = result.error();
  EXPECT_EQ(e.kind, CliErrorKind::help_requested);
  EXPECT_EQ(e.stream, StreamId::standard_output);
  EXPECT_EQ(e.exit_status, 0);
  EXPECT_EQ(plain_text(e.text), plain_text(help_text("nocto")));
}

// The scan ends at the help switch. In "-hx" the unknown x is not reported, and in the last row
// the second "-t" is not reported as a repeat. In "-Ah" the switch before it is taken first and
// makes no difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpRequested,
    ::testing::Values(std::vector<std::string>{"-h"}, std::vector<std::string>{"--help"},
                      // Reached before anything wrong, and even with a complete command.
                      std::vector<std::string>{"-t", "30", "-a", "lock", "-h"},
                      std::vector<std::string>{"-h", "--foo", "-t"},
                      std::vector<std::string>{"-Ah"}, std::vector<std::string>{"-hx"},
                      std::vector<std::string>{"-t", "30", "--help", "-t", "30"}));

// Nothing to do gives the same text as "--help", but as an error: another kind, standard error and
// status 2. A lone "--" counts as no arguments, so it gets the help text and not a list of missing
// options.
TEST(HelpOnEmpty, NoArgumentsShowHelpOnStandardErrorWithStatusTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    Result<CliOptions, CommandLineExit> result = parse(args);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, CliErrorKind::help_on_empty);
    EXPECT_EQ(result.error().stream, StreamId::standard_error);
    EXPECT_EQ(result.error().exit_status, 2);
    EXPECT_EQ(plain_text(result.error().text), plain_text(help_text("nocto")));
  }
}

// Here even the program name is absent, so there is no first word to take a name from. The help
// text then uses "Nocto" with a capital, unlike the "nocto" the command helper passes in.
TEST(HelpOnEmpty, NoWordsAtAllUsesTheCommandName) {
  Result<CliOptions, CommandLineExit> result = parse_command_line({}, kFakeParsers);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, CliErrorKind::help_on_empty);
  EXPECT_EQ(plain_text(result.error().text), plain_text(help_text("Nocto")));
}

// --- errors -----------------------------------------------------------------

const std::string kMore = "\n\nFor more information, try '--help'.\n";
// The general usage line. It brings its own blank line in front and has no line break at the end,
// because the closing hint that follows starts with one.
const std::string kUsage = "\n\nUsage: nocto [OPTIONS] --time <TIME> --action <ACTION>";
// The usage line without "[OPTIONS]", for refusals that can point to known arguments, such as a
// suggested name. Switches are added after it by the cases: a tip for "--flush" gives this text
// plus " --flush", while a tip for "--time" adds nothing because that option is already in the
// line.
const std::string kUsageGiven = "\n\nUsage: nocto --time <TIME> --action <ACTION>";

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  CliErrorKind kind;
  // The complete plain message, from "error:" to the last line break.
  std::string text;
};

// Shared by several tables below, one for each kind of refusal. Each instantiation needs its own
// prefix, since the prefix is what keeps their test names apart.
class Refused : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Refused, WithExactTextOnStandardErrorAndStatusTwo) {
  const ErrorCase& c = GetParam();
  Result<CliOptions, CommandLineExit> result = parse(c.args);
  ASSERT_FALSE(result.ok());
  // Refers into the result above, so it is valid just as long as that variable lives and is not
  // assigned again.
  const CommandLineExit& e = result.error();
  EXPECT_EQ(e.kind, c.kind);
  EXPECT_EQ(plain_text(e.text), c.text);
  EXPECT_EQ(e.stream, StreamId::standard_error);
  EXPECT_EQ(e.exit_status, 2);
}

// Builds the first line alone, without a line break. The caller adds the tip, the usage line and
// the closing hint in that order.
std::string unexpected(const std::string& word) {
  return "error: unexpected argument '" + word + "' found";
}

// The usage line depends on what was recognised. "-A -t 30 --hlp" ends in " --ascii --help": the
// switch given, then the suggested one, with "--time" already in the fixed part. "-t 30 --foo" has
// no tip but still drops "[OPTIONS]", while an unknown short letter as in "-Ax" keeps the general
// line. An unknown long option is shown up to its "=", so "--flsh=1" is reported as "--flsh".
// "--version" is refused by this parser although the help text lists it, because it is a command
// of its own. After "--", even "-a" is a stray word.
INSTANTIATE_TEST_SUITE_P(
    UnexpectedArgument, Refused,
    ::testing::Values(
        ErrorCase{"unknown_long_with_tip",
                  {"--tme", "30"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--tme") + "\n\n  tip: a similar argument exists: '--time'" +
                      kUsageGiven + kMore},
        ErrorCase{"unknown_long_without_tip",
                  {"--foo"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--foo") + kUsage + kMore},
        ErrorCase{"long_names_are_case_sensitive",
                  {"--TIME", "30"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--TIME") + kUsage + kMore},
        ErrorCase{"no_version_long",
                  {"--version"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--version") + kUsage + kMore},
        ErrorCase{"no_version_short",
                  {"-V"},
                  CliErrorKind::unexpected_argument,
                  unexpected("-V") + kUsage + kMore},
        ErrorCase{"no_abbreviations",
                  {"--tim", "30"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--tim") + "\n\n  tip: a similar argument exists: '--time'" +
                      kUsageGiven + kMore},
        ErrorCase{"unknown_long_shown_without_its_value",
                  {"--flsh=1"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--flsh") + "\n\n  tip: a similar argument exists: '--flush'" +
                      kUsageGiven + " --flush" + kMore},
        ErrorCase{"usage_lists_switches_given_and_the_tip",
                  {"-A", "-t", "30", "--hlp"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--hlp") + "\n\n  tip: a similar argument exists: '--help'" +
                      kUsageGiven + " --ascii --help" + kMore},
        ErrorCase{"usage_lists_given_value_option",
                  {"-t", "30", "--foo"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--foo") + kUsageGiven + kMore},
        // Equal scores (0.72 for both): the later-defined name is suggested.
        ErrorCase{"tie_goes_to_later_name",
                  {"--tia"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--tia") + "\n\n  tip: a similar argument exists: '--action'" +
                      kUsageGiven + kMore},
        // Scores exactly 0.7 against "action": not more than 0.7, so no tip.
        ErrorCase{"score_of_exactly_point_seven",
                  {"--tttio"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--tttio") + kUsage + kMore},
        ErrorCase{"equals_without_name",
                  {"--=30"},
                  CliErrorKind::unexpected_argument,
                  unexpected("--=30") + kUsage + kMore},
        ErrorCase{"unknown_short_in_cluster",
                  {"-Ax"},
                  CliErrorKind::unexpected_argument,
                  unexpected("-x") + kUsage + kMore},
        ErrorCase{"short_letters_are_case_sensitive",
                  {"-T", "30"},
                  CliErrorKind::unexpected_argument,
                  unexpected("-T") + kUsage + kMore},
        ErrorCase{"unknown_short_non_ascii",
                  {"-\xc3\xa9"},
                  CliErrorKind::unexpected_argument,
                  unexpected("-\xc3\xa9") + kUsage + kMore},
        ErrorCase{"stray_word",
                  {"-t", "30", "-a", "lock", "extra"},
                  CliErrorKind::unexpected_argument,
                  unexpected("extra") + kUsage + kMore},
        ErrorCase{"lone_dash",
                  {"-"},
                  CliErrorKind::unexpected_argument,
                  unexpected("-") + kUsage + kMore},
        ErrorCase{
            "empty_word", {""}, CliErrorKind::unexpected_argument, unexpected("") + kUsage + kMore},
        ErrorCase{"option_after_double_dash",
                  {"-t", "30", "--", "-a", "lock"},
                  CliErrorKind::unexpected_argument,
                  unexpected("-a") + kUsage + kMore},
        // Taken as an option, never as the value of "-t".
        ErrorCase{"dash_word_after_value_option",
                  {"-t", "-5", "-a", "lock"},
                  CliErrorKind::unexpected_argument,
                  unexpected("-5") + kUsage + kMore}),
    [](const auto& info) { return info.param.name; });

// Takes the long form with its placeholder, "--time <TIME>", even where the user typed "-t". This
// message has no usage line between the error and the hint.
std::string missing_value(const std::string& display) {
  return "error: a value is required for '" + display + "' but none was supplied" + kMore;
}

// A known option or "--" in the place of a value leaves the option before it without one. That is
// reported first, so "-t -h" does not show help and "-t -- 30" does not take "30". An unknown dash
// word is different: "-t -5" in the table above is refused for "-5" itself.
INSTANTIATE_TEST_SUITE_P(MissingValue, Refused,
                         ::testing::Values(ErrorCase{"at_end_short",
                                                     {"-a", "lock", "-t"},
                                                     CliErrorKind::missing_value,
                                                     missing_value("--time <TIME>")},
                                           ErrorCase{"at_end_long",
                                                     {"--action"},
                                                     CliErrorKind::missing_value,
                                                     missing_value("--action <ACTION>")},
                                           ErrorCase{"at_end_of_cluster",
                                                     {"-Aa"},
                                                     CliErrorKind::missing_value,
                                                     missing_value("--action <ACTION>")},
                                           ErrorCase{"followed_by_short",
                                                     {"-t", "-a", "lock"},
                                                     CliErrorKind::missing_value,
                                                     missing_value("--time <TIME>")},
                                           ErrorCase{"followed_by_long",
                                                     {"-a", "--time", "30"},
                                                     CliErrorKind::missing_value,
                                                     missing_value("--action <ACTION>")},
                                           ErrorCase{"followed_by_help",
                                                     {"-t", "-h"},
                                                     CliErrorKind::missing_value,
                                                     missing_value("--time <TIME>")},
                                           ErrorCase{"followed_by_double_dash",
                                                     {"-t", "--", "30"},
                                                     CliErrorKind::missing_value,
                                                     missing_value("--time <TIME>")}),
                         [](const auto& info) { return info.param.name; });

// The parser's message is put in as it is, after the value exactly as it was received. There is no
// usage line here either.
std::string invalid_value(const std::string& value, const std::string& display,
                          const std::string& message) {
  return "error: invalid value '" + value + "' for '" + display + "': " + message + kMore;
}

// Values reach the parser untouched. " 30 " is refused although the fake accepts "30", which shows
// that nothing trims it. An empty value is still a value and goes to the parser, both as "--time="
// and as an empty next word. A lone "-" is accepted as a value here but is an unexpected argument
// on its own. With "-t==30" one "=" is removed and "=30" remains. Several rows give no action at
// all: the bad value is reported before anyone looks for missing options.
INSTANTIATE_TEST_SUITE_P(
    InvalidValue, Refused,
    ::testing::Values(ErrorCase{"time",
                                {"-t", "abc", "-a", "lock"},
                                CliErrorKind::invalid_value,
                                invalid_value("abc", "--time <TIME>", "no time in <abc>")},
                      ErrorCase{"action",
                                {"-t", "30", "--action=nap"},
                                CliErrorKind::invalid_value,
                                invalid_value("nap", "--action <ACTION>", "no action in <nap>")},
                      ErrorCase{"value_handed_over_unchanged",
                                {"-t", " 30 "},
                                CliErrorKind::invalid_value,
                                invalid_value(" 30 ", "--time <TIME>", "no time in < 30 >")},
                      ErrorCase{"empty_after_equals",
                                {"--time="},
                                CliErrorKind::invalid_value,
                                invalid_value("", "--time <TIME>", "no time in <>")},
                      ErrorCase{"empty_word",
                                {"-t", ""},
                                CliErrorKind::invalid_value,
                                invalid_value("", "--time <TIME>", "no time in <>")},
                      ErrorCase{"lone_dash_is_a_value",
                                {"-t", "-"},
                                CliErrorKind::invalid_value,
                                invalid_value("-", "--time <TIME>", "no time in <->")},
                      ErrorCase{"attached_keeps_second_equals",
                                {"-t==30"},
                                CliErrorKind::invalid_value,
                                invalid_value("=30", "--time <TIME>", "no time in <=30>")},
                      // The first error in scan order wins over a later help switch or
                      // unknown word.
                      ErrorCase{"before_help",
                                {"-t", "abc", "-h"},
                                CliErrorKind::invalid_value,
                                invalid_value("abc", "--time <TIME>", "no time in <abc>")},
                      ErrorCase{"before_unknown",
                                {"-t", "abc", "--foo"},
                                CliErrorKind::invalid_value,
                                invalid_value("abc", "--time <TIME>", "no time in <abc>")}),
    [](const auto& info) { return info.param.name; });

// Has no line break at the end. Each missing option follows as "\n" plus two spaces plus its
// display form.
const std::string kNotProvided = "error: the following required arguments were not provided:";

// This check comes after the whole line was read without error. When both options are missing they
// are listed time first, then action. The switches in the usage line keep the order in which they
// were typed: "-f -A" gives " --flush --ascii". With no switch given, as in "-t 30", the general
// usage line is used.
INSTANTIATE_TEST_SUITE_P(
    MissingRequired, Refused,
    ::testing::Values(ErrorCase{"action",
                                {"-t", "30"},
                                CliErrorKind::missing_required,
                                kNotProvided + "\n  --action <ACTION>" + kUsage + kMore},
                      ErrorCase{"time",
                                {"-a", "lock"},
                                CliErrorKind::missing_required,
                                kNotProvided + "\n  --time <TIME>" + kUsage + kMore},
                      ErrorCase{"both_with_switches_in_usage",
                                {"-f", "-A"},
                                CliErrorKind::missing_required,
                                kNotProvided + "\n  --time <TIME>\n  --action <ACTION>" +
                                    kUsageGiven + " --flush --ascii" + kMore}),
    [](const auto& info) { return info.param.name; });

// Uses the general usage line, even though the command line did hold a known argument.
std::string repeated(const std::string& display) {
  return "error: the argument '" + display + "' cannot be used multiple times" + kUsage + kMore;
}

// A repeat counts by option and not by spelling, so "--flush -f" and "-ff" are both refused and
// are both reported under the long name. Giving the same value twice is no excuse: "-t 30
// --time=30" fails too. In the last row "nap" would be a bad action, yet the repeat is what gets
// reported.
INSTANTIATE_TEST_SUITE_P(
    RepeatedArgument, Refused,
    ::testing::Values(ErrorCase{"switch",
                                {"-A", "-A", "-t", "30", "-a", "lock"},
                                CliErrorKind::repeated_argument,
                                repeated("--ascii")},
                      ErrorCase{"switch_in_cluster",
                                {"-ff"},
                                CliErrorKind::repeated_argument,
                                repeated("--flush")},
                      ErrorCase{"switch_long_and_short",
                                {"--flush", "-f"},
                                CliErrorKind::repeated_argument,
                                repeated("--flush")},
                      ErrorCase{"same_value",
                                {"-t", "30", "--time=30", "-a", "lock"},
                                CliErrorKind::repeated_argument,
                                repeated("--time <TIME>")},
                      // Found when the option is named, before its value is looked at.
                      ErrorCase{"before_second_value",
                                {"-a", "lock", "-a", "nap"},
                                CliErrorKind::repeated_argument,
                                repeated("--action <ACTION>")}),
    [](const auto& info) { return info.param.name; });

// The last parameter holds the switches for the usage line with a leading space, such as " --flush
// --ascii". It includes the switch that was wrongly given a value.
std::string unexpected_value(const std::string& value, const std::string& display,
                             const std::string& usage_extra) {
  return "error: unexpected value '" + value + "' for '" + display +
         "' found; no more were expected" + kUsageGiven + usage_extra + kMore;
}

// An "=" alone is enough: "--ascii=" is refused with an empty value in the message. For "-f
// --flush=1" the value is reported and not the repeat, and "--flush" stands once in the usage
// line. "--help=me" is an error and does not show help.
INSTANTIATE_TEST_SUITE_P(
    UnexpectedValue, Refused,
    ::testing::Values(ErrorCase{"ascii",
                                {"--ascii=yes"},
                                CliErrorKind::unexpected_value,
                                unexpected_value("yes", "--ascii", " --ascii")},
                      ErrorCase{"empty",
                                {"-t", "30", "-f", "--ascii="},
                                CliErrorKind::unexpected_value,
                                unexpected_value("", "--ascii", " --flush --ascii")},
                      ErrorCase{"repeated_switch_with_value",
                                {"-f", "--flush=1"},
                                CliErrorKind::unexpected_value,
                                unexpected_value("1", "--flush", " --flush")},
                      ErrorCase{"help",
                                {"--help=me"},
                                CliErrorKind::unexpected_value,
                                unexpected_value("me", "--help", " --help")}),
    [](const auto& info) { return info.param.name; });

// Does not quote the offending word. It is built from the two texts defined earlier in this
// source, and must stay below them because such constants are initialised in order of definition.
const std::string kInvalidUnicode =
    "error: invalid UTF-8 was detected in one or more arguments" + kUsage + kMore;

// Bad bytes give this kind wherever they stand, even inside an option name, where the word would
// otherwise be an unexpected argument. The overlong row spells "30" with two bytes for each digit
// (C0 B3 is 0x33, C0 B0 is 0x30), so a decoder that let it through would hand the time parser a
// value it accepts.
INSTANTIATE_TEST_SUITE_P(
    InvalidUnicode, Refused,
    ::testing::Values(
        ErrorCase{
            "value", {"-t", "\xff", "-a", "lock"}, CliErrorKind::invalid_unicode, kInvalidUnicode},
        ErrorCase{
            "attached_value", {"--action=l\xc3"}, CliErrorKind::invalid_unicode, kInvalidUnicode},
        ErrorCase{
            "overlong", {"-t", "\xc0\xb3\xc0\xb0"}, CliErrorKind::invalid_unicode, kInvalidUnicode},
        // How an unpaired UTF-16 surrogate arrives from the Windows command line.
        ErrorCase{
            "surrogate", {"-a", "\xed\xa0\x80"}, CliErrorKind::invalid_unicode, kInvalidUnicode},
        ErrorCase{"stray_word", {"\xfe"}, CliErrorKind::invalid_unicode, kInvalidUnicode},
        ErrorCase{"option_name", {"--ti\xffme"}, CliErrorKind::invalid_unicode, kInvalidUnicode}),
    [](const auto& info) { return info.param.name; });

TEST(ValueParsers, CalledOnlyUntilTheFirstError) {
  (void)parse({"-t", "abc", "-a", "lock"});
  // The bad time ends the scan, so "lock" is never handed to the action parser.
  EXPECT_EQ(g_parser_calls, std::vector<std::string>{"time:abc"});
  (void)parse({"-t", "30", "-t", "30", "-a", "lock"});
  // One entry and not two: the repeated "-t" is refused before its value is parsed.
  EXPECT_EQ(g_parser_calls, std::vector<std::string>{"time:30"});
  (void)parse({"-t", "\xff"});
  // The bytes are checked before the value is handed over, so a parser does not see malformed
  // text. Empty here means empty for this run, since the helper clears the log each time.
  EXPECT_TRUE(g_parser_calls.empty());
}

// Takes the expected message from the value parser itself, so rewording it there does not break
// this test. What is checked is that the command line passes that message on unchanged.
TEST(ValueParsers, RealParsersRefusalsAreShownAsTheirMessage) {
  // Holds whatever the time and action parsers accept: these texts are
  // refused by both.
  const Result<TimeSpec, std::string> time = parse_time_spec("abc");
  ASSERT_FALSE(time.ok());
  Result<CliOptions, CommandLineExit> result =
      parse_command_line(command({"-t", "abc", "-a", "lock"}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(plain_text(result.error().text), invalid_value("abc", "--time <TIME>", time.error()));

  const Result<PowerAction, std::string> action = parse_power_action("nap");
  ASSERT_FALSE(action.ok());
  // The action comes first this time. Both values are bad, and the message must be the one for
  // "nap", which shows that the order on the command line decides.
  result = parse_command_line(command({"-a", "nap", "-t", "abc"}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(plain_text(result.error().text),
            invalid_value("nap", "--action <ACTION>", action.error()));
}

// Runs the two sides together with no fakes, to show that texts the real parsers accept arrive in
// the options as the right values.
TEST(ValueParsers, RealParsersAcceptTheirForms) {
  struct Case {
    std::vector<std::string> args;
    TimeSpec time;
    PowerAction action;
    bool ascii;
    bool flush;
  };
  // "2:30 PM" contains a space but is one word, and must give the same clock time as "14:30".
  // "LOCK" and "Hibernate" show that letter case does not matter for actions, unlike for option
  // names. "0" is a valid number of minutes and not a missing time.
  const Case cases[] = {
      {{"-At30", "-a", "lock"}, Minutes{30}, PowerAction::lock, true, false},
      {{"--time=2:30 PM", "--action=LOCK"},
       ClockTime{14, 30, 0, false},
       PowerAction::lock,
       false,
       false},
      {{"-f", "-t", "0", "-a", "Hibernate"}, Minutes{0}, PowerAction::hibernate, false, true},
  };
  for (const Case& c : cases) {
    Result<CliOptions, CommandLineExit> result = parse_command_line(command(c.args));
    // Ends the whole test, not just this round of the loop, so cases after a refused one are not
    // run.
    ASSERT_TRUE(result.ok()) << plain_text(result.error().text);
    EXPECT_EQ(result.value().time, c.time);
    EXPECT_EQ(result.value().action, c.action);
    EXPECT_EQ(result.value().ascii, c.ascii);
    EXPECT_EQ(result.value().flush, c.flush);
  }
}

// Pins the real wording, which the tests above leave open. The refused text keeps the capital it
// was typed with, and the actions are listed in the same order as in the help text.
TEST(ValueParsers, RealActionParserMessage) {
  Result<CliOptions, CommandLineExit> result =
      parse_command_line(command({"-t", "30", "-a", "Nap"}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(plain_text(result.error().text),
            invalid_value("Nap", "--action <ACTION>",
                          "Invalid action: Nap. Valid actions are: hibernate, sleep, shutdown, "
                          "restart, logoff, lock"));
}

// --- styles -----------------------------------------------------------------

std::string sgr(const std::string& codes, const std::string& text) {
  // Wraps one piece of text in an escape sequence and a full reset. The reset ends every style at
  // once, so styled pieces are placed side by side and not inside each other.
  return "\x1b[" + codes + "m" + text + "\x1b[0m";
}
// This and the next two helpers use the standard ANSI codes: 1 for bold, 33 for yellow text and 32
// for green text. Codes can be joined with a semicolon, as in "1;31" for bold red and "1;4" for
// bold underlined.
std::string bold(const std::string& text) {
  return sgr("1", text);
}
std::string yellow(const std::string& text) {
  return sgr("33", text);
}
std::string green(const std::string& text) {
  return sgr("32", text);
}

// The colon belongs to the styled part. The space after it does not, so each expected text starts
// its next piece with a space.
const std::string kErrorLabel = sgr("1;31", "error:");
const std::string kStyledMore = "\n\nFor more information, try '" + bold("--help") + "'.\n";
// Stops after the program name so that " [OPTIONS]" can be put between this and the required
// options. The general usage line has it, the one for recognised arguments does not.
const std::string kStyledUsageHead = "\n\n" + sgr("1;4", "Usage:") + " " + bold("nocto");
// The option names are bold and their placeholders plain, so the two have to be styled separately.
const std::string kStyledRequired =
    " " + bold("--time") + " <TIME> " + bold("--action") + " <ACTION>";

struct StyledCase {
  const char* name;
  std::vector<std::string> args;
  std::string ansi;
};

class Styled : public ::testing::TestWithParam<StyledCase> {};

// Looks at the styled text alone. Kind, stream and status for the same sorts of refusal are
// covered by the plain tables above.
TEST_P(Styled, MarksEachElement) {
  Result<CliOptions, CommandLineExit> result = parse(GetParam().args);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(ansi_text(result.error().text), GetParam().ansi);
}

// The style follows the role of a word. What the user got wrong is yellow, what would help (a tip
// or a missing option) is green, and a known option named for reference is bold. So "--ascii" is
// yellow when repeated but bold in a usage line. In the sentence of an error "--time <TIME>" is
// bold as one piece, while in the usage line the placeholder is plain. The message from a value
// parser and "[OPTIONS]" have no style.
INSTANTIATE_TEST_SUITE_P(
    Cases, Styled,
    ::testing::Values(
        StyledCase{"tip",
                   {"--tme"},
                   kErrorLabel + " unexpected argument '" + yellow("--tme") + "' found\n\n  " +
                       green("tip:") + " a similar argument exists: '" + green("--time") + "'" +
                       kStyledUsageHead + kStyledRequired + kStyledMore},
        StyledCase{"general_usage",
                   {"extra"},
                   kErrorLabel + " unexpected argument '" + yellow("extra") + "' found" +
                       kStyledUsageHead + " [OPTIONS]" + kStyledRequired + kStyledMore},
        StyledCase{"missing_value",
                   {"-t"},
                   kErrorLabel + " a value is required for '" + bold("--time <TIME>") +
                       "' but none was supplied" + kStyledMore},
        StyledCase{"invalid_value",
                   {"-a", "nap"},
                   kErrorLabel + " invalid value '" + yellow("nap") + "' for '" +
                       bold("--action <ACTION>") + "': no action in <nap>" + kStyledMore},
        StyledCase{"missing_required",
                   {"-A"},
                   kErrorLabel + " the following required arguments were not provided:\n  " +
                       green("--time <TIME>") + "\n  " + green("--action <ACTION>") +
                       kStyledUsageHead + kStyledRequired + " " + bold("--ascii") + kStyledMore},
        StyledCase{"repeated",
                   {"-AA"},
                   kErrorLabel + " the argument '" + yellow("--ascii") +
                       "' cannot be used multiple times" + kStyledUsageHead + " [OPTIONS]" +
                       kStyledRequired + kStyledMore},
        StyledCase{"unexpected_value",
                   {"--flush=no"},
                   kErrorLabel + " unexpected value '" + yellow("no") + "' for '" +
                       bold("--flush") + "' found; no more were expected" + kStyledUsageHead +
                       kStyledRequired + " " + bold("--flush") + kStyledMore},
        StyledCase{"invalid_unicode",
                   {"\x80"},
                   kErrorLabel + " invalid UTF-8 was detected in one or more arguments" +
                       kStyledUsageHead + " [OPTIONS]" + kStyledRequired + kStyledMore}),
    [](const auto& info) { return info.param.name; });

// Checks the start and three option lines, not the full text, which the plain help test already
// covers.
TEST(StyledHelp, HeadingsAndFlagsBoldValueNamesPlain) {
  const std::string ansi = ansi_text(help_text("nocto"));
  const std::string expected_start =
      "A Windows power management utility with countdown timer\n\n" + sgr("1;4", "Usage:") + " " +
      bold("nocto") + " [OPTIONS]" + kStyledRequired + "\n\n" + sgr("1;4", "Options:") + "\n  " +
      bold("-t") + ", " + bold("--time") + " <TIME>       Time specification";
  // Cuts the help to the length of the expected start, so this is a check of the beginning. If it
  // fails, the output shows both texts, which a search would not.
  EXPECT_EQ(ansi.substr(0, expected_start.size()), expected_start);
  // The spaces are counted on the visible text, without the escape sequences. Each description
  // starts after 26 visible characters: "  -A, --ascii" has 13, so 13 spaces follow, and "
  // --after <PID|NAME>" has 24, so 2 follow. Padding by the length of the styled string would
  // break these columns.
  EXPECT_NE(ansi.find("\n  " + bold("-A") + ", " + bold("--ascii") + "             Use ASCII"),
            std::string::npos);
  EXPECT_NE(ansi.find("\n      " + bold("--after") + " <PID|NAME>  Start the countdown"),
            std::string::npos);
  EXPECT_NE(ansi.find("\n  " + bold("-h") + ", " + bold("--help") + "              Print help\n"),
            std::string::npos);
}

// --- --after -------------------------------------------------------------------

TEST(After, RepeatableEachValueKeptInTheOrderGiven) {
  // Mixes both spellings and puts the values between other options, so it also shows that this
  // option does not end the scan and, unlike the others, may be repeated.
  Result<CliOptions, CommandLineExit> result =
      parse({"--after", "4242", "-t", "30", "--after=ffmpeg", "-a", "lock", "--after", "007"});
  ASSERT_TRUE(result.ok()) << plain_text(result.error().text);
  // A value made of digits becomes a process id with an empty name, other text becomes a name
  // without an id. "007" is read as the number 7, so leading zeros are not kept and do not turn it
  // into a name.
  EXPECT_EQ(result.value().after,
            (std::vector<ProcessRef>{{4242, {}}, {std::nullopt, "ffmpeg"}, {7, {}}}));
  ASSERT_TRUE(parse({"-t", "30", "-a", "lock"}).ok());
  // Without the option the list is empty, which is a normal result and not an error.
  EXPECT_TRUE(parse({"-t", "30", "-a", "lock"}).value().after.empty());
}

// The required options come first and are complete, so the refusal can be due to "--after" alone.
// "0" is a number and is refused as an id; it is not taken as an executable name instead.
// "--after=" does carry a value, an empty one, so it is an invalid value and not a missing one.
INSTANTIATE_TEST_SUITE_P(
    After, Refused,
    ::testing::Values(
        ErrorCase{
            "after_without_value",
            {"-t", "30", "-a", "lock", "--after"},
            CliErrorKind::missing_value,
            "error: a value is required for '--after <PID|NAME>' but none was supplied" + kMore},
        ErrorCase{"after_zero",
                  {"-t", "30", "-a", "lock", "--after", "0"},
                  CliErrorKind::invalid_value,
                  "error: invalid value '0' for '--after <PID|NAME>': 0 is not the id of a "
                  "process" +
                      kMore},
        ErrorCase{"after_empty",
                  {"-t", "30", "-a", "lock", "--after="},
                  CliErrorKind::invalid_value,
                  "error: invalid value '' for '--after <PID|NAME>': expected a process id or an "
                  "executable name" +
                      kMore}));

// Some refusals can be known just after parsing, such as a process name that matches nothing
// running. This builds the same kind of message from a ready sentence: "error: " in front, the
// usual hint at the end and no usage line between them. Stream and status match those of a parse
// error.
TEST(After, ARefusalAfterTheScanReadsAsACommandLineError) {
  const CommandLineExit refusal =
      command_line_refusal(command({"-t", "0"}), "no process named 'ffmpg' is running");
  EXPECT_EQ(plain_text(refusal.text), "error: no process named 'ffmpg' is running" + kMore);
  EXPECT_EQ(refusal.stream, StreamId::standard_error);
  EXPECT_EQ(refusal.exit_status, 2);
}

// --- program name -------------------------------------------------------------

TEST(ProgramName, ShownInUsageLines) {
  // Uses an unknown option because its message contains a usage line. The search includes the
  // blank lines on both sides, so the usage line has to stand alone and complete.
  Result<CliOptions, CommandLineExit> result =
      parse_command_line(command({"--foo"}, "C:\\Tools\\nocto.exe"), kFakeParsers);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(plain_text(result.error().text)
                .find("\n\nUsage: nocto.exe [OPTIONS] --time <TIME> --action <ACTION>\n\n"),
            std::string::npos);
  // A program name that is not valid UTF-8 cannot be shown, so the usage line falls back to
  // "Nocto", as it does when there are no words at all.
  result = parse_command_line(command({"--foo"}, "\xff"), kFakeParsers);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(plain_text(result.error().text).find("\n\nUsage: Nocto [OPTIONS]"), std::string::npos);
}

// Covers the last step, where a finished message is written out. One help request and one real
// error are used because they go to different streams.
TEST(WriteCommandLineError, GoesToItsStreamStyledOnlyWhereAllowed) {
  Result<CliOptions, CommandLineExit> help = parse({"-h"});
  Result<CliOptions, CommandLineExit> error = parse({"--tme"});
  ASSERT_FALSE(help.ok());
  ASSERT_FALSE(error.ok());

  // The two fakes are set up differently on purpose: the message for the first must arrive with
  // ANSI styling, the one for the second as plain text. The same writing function therefore has to
  // decide for each output and not once for both.
  FakeOutput out(true);
  FakeOutput err(false);
  const FakeEnvironment env;
  write_command_line_exit(help.error(), out, err, env);
  EXPECT_EQ(out.text(), ansi_text(help.error().text));
  // The other stream must stay untouched, so a message written to both would fail here.
  EXPECT_EQ(err.text(), "");

  // Empties the help text written above, otherwise the next check for an empty output could not
  // hold.
  out.clear();
  write_command_line_exit(error.error(), out, err, env);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), plain_text(error.error().text));

  // Nothing is compared after this. The test passes if the call returns normally although its
  // write fails, since at this point there is no other place to report the problem.
  err.fail_writes = true;
  write_command_line_exit(error.error(), out, err, env);  // ignored, no crash
}

}  // namespace
}  // namespace nocto
