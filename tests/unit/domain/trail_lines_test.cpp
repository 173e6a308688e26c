/*
 * Checks the wording of the sentence for each event in the life of a scheduled power action, from
 * scheduling through waiting, postponing and cancelling to execution or failure. Each case builds
 * a Schedule by hand, turns it into a phrase with plan_text, and passes that phrase to the line
 * function for the event, with a process list, a steerer or a reason where the sentence has one.
 * The finished sentences are computed while the parameter list is built, before a test body runs,
 * so the one test only compares two strings.
 */
#include "domain/trail_lines.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

using namespace std::chrono_literals;

// A plan with a clock time. The 600 seconds never show up in an expected sentence: once
// target_time is set, the phrase is "at 14:30:00", whatever the duration.
Schedule at(std::uint8_t hour, std::uint8_t minute, std::uint8_t second) {
  Schedule schedule;
  schedule.duration_seconds = 600;
  schedule.target_time = ClockTime{hour, minute, second, false};
  return schedule;
}

// Leaves target_time empty, so the phrase comes from the duration: 0 gives "immediately", 1 gives
// "after 1 minute", and 90 stays "after 90 minutes" rather than turning into hours.
Schedule after_minutes(std::uint64_t minutes) {
  Schedule schedule;
  schedule.duration_seconds = minutes * 60;
  return schedule;
}

struct LineCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  std::string name;
  std::string line;
  std::string expected;
};

class TrailLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TrailLine, Reads) {
  EXPECT_EQ(GetParam().line, GetParam().expected);
}

// A default Steerer stands for Ctrl+C at the console.
const Steerer kConsole{};
const Steerer kNotice{Steerer::Via::notice, 0, {}};
const Steerer kProcess{Steerer::Via::endpoint, 4242, "alice"};
// With an empty user name the sentence stops at "by process 7", without the "of user" part that
// kProcess gets.
const Steerer kUnnamed{Steerer::Via::endpoint, 7, ""};

// Postponements read in minutes when they are whole minutes, otherwise in seconds: 20min gives "20
// minutes", 90s gives "90 seconds". PostponedBySeconds names its delay twice because the plan's
// phrase already carries one postponement and postponed_line adds the new one.
INSTANTIATE_TEST_SUITE_P(
    Lines, TrailLine,
    ::testing::Values(
        LineCase{"ScheduledAt", scheduled_line(plan_text(PowerAction::shutdown, at(14, 30, 0))),
                 "Scheduled shutdown at 14:30:00"},
        LineCase{"ScheduledAfter", scheduled_line(plan_text(PowerAction::lock, after_minutes(1))),
                 "Scheduled lock after 1 minute"},
        LineCase{"ScheduledAfterProcesses",
                 scheduled_line(plan_text(PowerAction::hibernate, after_minutes(5)),
                                "ffmpeg (4242, 4250), rsync (4301)"),
                 "Scheduled hibernate after 5 minutes, waiting first for ffmpeg (4242, 4250), "
                 "rsync (4301)"},
        LineCase{"ScheduledAtOnceAfterAProcess",
                 scheduled_line(plan_text(PowerAction::shutdown, after_minutes(0)), "make (7)"),
                 "Scheduled shutdown immediately, waiting first for make (7)"},
        LineCase{"WaitedForProcesses",
                 waited_line(plan_text(PowerAction::hibernate, after_minutes(5)),
                             "ffmpeg (4242, 4250), rsync (4301)"),
                 "Done waiting for ffmpeg (4242, 4250), rsync (4301): hibernate after 5 minutes"},
        LineCase{"WaitedBeforeAClockTime",
                 waited_line(plan_text(PowerAction::shutdown, at(14, 30, 0)), "make (7)"),
                 "Done waiting for make (7): shutdown at 14:30:00"},
        LineCase{"Immediate", executed_line(plan_text(PowerAction::sleep, after_minutes(0))),
                 "Executed sleep immediately"},
        LineCase{"ExecutedAfterAPostponement",
                 executed_line(plan_text(PowerAction::restart, after_minutes(90), 20min)),
                 "Executed restart after 90 minutes, postponed by 20 minutes"},
        LineCase{"PostponedFromTheNotice",
                 postponed_line(plan_text(PowerAction::shutdown, at(14, 30, 0)), 10min, kNotice),
                 "Postponed shutdown at 14:30:00 by 10 minutes, from the desktop notice"},
        LineCase{
            "PostponedByAProcess",
            postponed_line(plan_text(PowerAction::hibernate, after_minutes(5)), 1min, kProcess),
            "Postponed hibernate after 5 minutes by 1 minute, by process 4242 of user alice"},
        LineCase{
            "PostponedBySeconds",
            postponed_line(plan_text(PowerAction::shutdown, after_minutes(5), 90s), 90s, kProcess),
            "Postponed shutdown after 5 minutes, postponed by 90 seconds by 90 seconds, by "
            "process 4242 of user alice"},
        LineCase{"Refused", refused_line(plan_text(PowerAction::shutdown, at(14, 30, 0)), kUnnamed),
                 "Refused to steer shutdown at 14:30:00, asked by process 7"},
        LineCase{"CancelledWithCtrlC",
                 cancelled_line(plan_text(PowerAction::shutdown, at(9, 5, 7)), kConsole),
                 "Cancelled shutdown at 09:05:07, by Ctrl+C at the console"},
        LineCase{"CancelledFromTheNotice",
                 cancelled_line(plan_text(PowerAction::logoff, after_minutes(2)), kNotice),
                 "Cancelled logoff after 2 minutes, from the desktop notice"},
        LineCase{"CancelledByAnUnnamedUser",
                 cancelled_line(plan_text(PowerAction::lock, after_minutes(2)), kUnnamed),
                 "Cancelled lock after 2 minutes, by process 7"},
        LineCase{"Missed",
                 missed_line(plan_text(PowerAction::shutdown, at(14, 30, 0)),
                             "the system was asleep at the set time"),
                 "Missed shutdown at 14:30:00: the system was asleep at the set time"},
        LineCase{"Failed",
                 failed_line(plan_text(PowerAction::shutdown, at(14, 30, 0)), "Access denied"),
                 "Failed shutdown at 14:30:00: Access denied"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nocto
