/*
 * Checks the exact text of the banner, the plan summary and the two notices by printing into a
 * FakeOutput and comparing everything it collected. The summary is driven by a table of
 * SummaryCase rows, which PlanSummary passes to print_plan_summary. Rows come in two forms: a wait
 * in minutes, whose schedule has no target, and a clock time, which is also the schedule's target.
 * Each FakeOutput is local to its test, and where a test makes several calls it checks their
 * joined text.
 */
#include "app/summary.hpp"

#include "app/version.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

using testing::FakeOutput;

TEST(Banner, ThreeLinesWithRuleOfBannerLength) {
  FakeOutput out;
  print_banner(out);
  // NOCTO_VERSION_MAJOR_MINOR has to be a string literal, since it is joined to its neighbours at
  // compile time. The fixed text is 72 characters long, which leaves three for the version, as in
  // 1.0.
  const std::string line = "Nocto v" NOCTO_VERSION_MAJOR_MINOR
                           " - hibernate, sleep, shutdown, restart, logoff or lock on a timer";
  // The rule is compared with a fixed 75 dashes, so the line is measured first. A version of four
  // characters, such as 1.10, stops the test here until both numbers are changed.
  ASSERT_EQ(line.size(), 75u);
  EXPECT_EQ(out.text(), line + "\n" + std::string(75, '-') + "\n\n");
}

// Sets the four fields these tests vary and leaves the rest of CliOptions at its defaults.
CliOptions options(TimeSpec time, PowerAction action, bool ascii, bool flush) {
  CliOptions o;
  o.time = time;
  o.action = action;
  o.ascii = ascii;
  o.flush = flush;
  return o;
}

// The options and the schedule of a row have to agree, because nothing here derives one from the
// other: Minutes{30} goes with 1800 seconds and no target, k1430 with itself as the target. The
// last member has a default, so rows without awaited processes leave it out.
struct SummaryCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  CliOptions options;
  Schedule schedule;
  std::string expected;
  // The processes awaited, as the line names them.
  std::string awaited = {};
};

class PlanSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(PlanSummary, WritesTheFormOfTheTimeArgument) {
  FakeOutput out;
  print_plan_summary(out, GetParam().options, GetParam().schedule, GetParam().awaited);
  EXPECT_EQ(out.text(), GetParam().expected);
}

const ClockTime k1430{14, 30, 0, false};

// Durations are cut to whole minutes: 2712 seconds print as 45, since 45 * 60 is 2700, and 59
// print as 0. In the minutes form 0 becomes "Immediate execution" and 1 loses the plural. In ASCII
// mode two spaces follow the colon, where the emoji form has a space, the emoji and another space.
INSTANTIATE_TEST_SUITE_P(
    Forms, PlanSummary,
    ::testing::Values(SummaryCase{"minutes_emoji",
                                  options(Minutes{30}, PowerAction::hibernate, false, false),
                                  {1800, std::nullopt},
                                  "  Action : \U0001F4A4 Hibernate the system\n"
                                  "  Time   : \U0001F4C5 30 minutes\n"
                                  "  Flush Disk  : \U0001F6BD No\n\n"},
                      SummaryCase{"minutes_ascii",
                                  options(Minutes{30}, PowerAction::hibernate, true, false),
                                  {1800, std::nullopt},
                                  "  Action :  [HIBERNATE] Hibernate the system\n"
                                  "  Time   :  30 minutes\n"
                                  "  Flush Disk  :  No\n\n"},
                      SummaryCase{"zero_minutes",
                                  options(Minutes{0}, PowerAction::lock, false, true),
                                  {0, std::nullopt},
                                  "  Action : \U0001F512 Lock the workstation\n"
                                  "  Time   : \U0001F4C5 Immediate execution\n"
                                  "  Flush Disk  : \U0001F6BD Yes\n\n"},
                      SummaryCase{"one_minute",
                                  options(Minutes{1}, PowerAction::sleep, true, true),
                                  {60, std::nullopt},
                                  "  Action :  [SLEEP] Put the system to sleep\n"
                                  "  Time   :  1 minute\n"
                                  "  Flush Disk  :  Yes\n\n"},
                      // The count is printed as typed, even where the wait it gives is
                      // capped.
                      SummaryCase{"largest_count",
                                  options(Minutes{18446744073709551615ull}, PowerAction::logoff,
                                          true, false),
                                  {kMaxDurationSeconds, std::nullopt},
                                  "  Action :  [LOGOFF] Log off the current user\n"
                                  "  Time   :  18446744073709551615 minutes\n"
                                  "  Flush Disk  :  No\n\n"},
                      SummaryCase{"clock_emoji",
                                  options(k1430, PowerAction::restart, false, true),
                                  {2712, k1430},
                                  "  Action      : \U0001F504 Restart the system\n"
                                  "  Target Time : \U0001F550 14:30:00\n"
                                  "  Duration    : \U0001F4C5 45 minutes (2712 seconds)\n"
                                  "  Flush Disk  : \U0001F6BD Yes\n\n"},
                      SummaryCase{"clock_ascii_under_a_minute",
                                  options(k1430, PowerAction::shutdown, true, false),
                                  {59, k1430},
                                  "  Action      :  [SHUTDOWN] Shutdown the system\n"
                                  "  Target Time :  14:30:00\n"
                                  "  Duration    :  0 minutes (59 seconds)\n"
                                  "  Flush Disk  :  No\n\n"},
                      SummaryCase{"clock_full_day",
                                  options(k1430, PowerAction::shutdown, false, false),
                                  {86400, k1430},
                                  "  Action      : \U0001F50C Shutdown the system\n"
                                  "  Target Time : \U0001F550 14:30:00\n"
                                  "  Duration    : \U0001F4C5 1440 minutes (86400 seconds)\n"
                                  "  Flush Disk  : \U0001F6BD No\n\n"},
                      // The processes awaited get a line of their own, padded as the
                      // labels of their form are.
                      SummaryCase{"minutes_after",
                                  options(Minutes{5}, PowerAction::hibernate, false, false),
                                  {300, std::nullopt},
                                  "  Action : \U0001F4A4 Hibernate the system\n"
                                  "  Time   : \U0001F4C5 5 minutes\n"
                                  "  After  : \u23F3 ffmpeg (4242), rsync (4301)\n"
                                  "  Flush Disk  : \U0001F6BD No\n\n",
                                  "ffmpeg (4242), rsync (4301)"},
                      SummaryCase{"clock_after_ascii",
                                  options(k1430, PowerAction::shutdown, true, false),
                                  {59, k1430},
                                  "  Action      :  [SHUTDOWN] Shutdown the system\n"
                                  "  Target Time :  14:30:00\n"
                                  "  Duration    :  0 minutes (59 seconds)\n"
                                  "  After       :  render (7)\n"
                                  "  Flush Disk  :  No\n\n",
                                  "render (7)"}),
    [](const auto& info) { return std::string(info.param.name); });

// All four texts land in one FakeOutput, so the calls must stay in the order of the expected
// lines. ASCII mode drops the clock but keeps the space after it, so those lines start with a
// space.
TEST(Notices, EmojiAndAsciiForms) {
  FakeOutput out;
  print_immediate_notice(out, PowerAction::lock, false);
  print_immediate_notice(out, PowerAction::lock, true);
  announce_times_up(out, PowerAction::hibernate, false);
  announce_times_up(out, PowerAction::hibernate, true);
  EXPECT_EQ(out.text(),
            "\u23F0 Executing \U0001F512 action immediately...\n"
            " Executing  [LOCK] action immediately...\n"
            "\u23F0 Time's up! Executing \U0001F4A4 action...\n"
            " Time's up! Executing  [HIBERNATE] action...\n");
}

TEST(Notices, AsciiModeWritesNoByteAbove7F) {
  FakeOutput out;
  for (PowerAction action : kAllPowerActions) {
    print_plan_summary(out, options(Minutes{5}, action, true, true), {300, std::nullopt});
    print_plan_summary(out, options(k1430, action, true, true), {300, k1430});
    print_immediate_notice(out, action, true);
    announce_times_up(out, action, true);
  }
  // The bytes are read as unsigned char because plain char may be signed: 0xE2 would then be -30
  // and pass the comparison with 0x80.
  for (unsigned char c : out.text()) {
    ASSERT_LT(c, 0x80) << out.text();
  }
}

}  // namespace
}  // namespace nocto
