/*
 * Runs the driver function run() from command line to exit status against fakes for the clock,
 * countdown, system, environment, output and trail. The clock, the countdown, the system and the
 * awake hold append to one shared log, so a test compares a whole run as an ordered list of steps.
 * A test first sets fields on the fakes (an error to return, a cancel, a hook), then calls
 * run_with, then checks the status, the log, the written text or the trail's lines. Fakes keep
 * their state between runs, so tests that run more than once clear what they compare. One test
 * swaps in the real countdown service over a fake console.
 */
#include "app/run.hpp"

#include "app/version.hpp"
#include "console_fakes.hpp"
#include "fakes.hpp"
#include "os/time/wall_time.hpp"
#include "process_fakes.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nocto {
namespace {

using testing::FakeClock;
using testing::FakeEnvironment;
using testing::FakeOutput;

// Every step that reaches outside the driver appends to one log, so a test can
// check the order of a run, not only what happened.
using Log = std::vector<std::string>;

// Passes every reading on to a FakeClock and adds two things to sleeping: a log entry and an
// optional overrun. The log is held by reference, so it must outlive the clock.
class LoggingClock final : public MonotonicClock {
 public:
  explicit LoggingClock(Log& log) : log_(log) {}
  std::chrono::nanoseconds now() override { return clock_.now(); }
  Result<std::chrono::nanoseconds, std::string> read_awake() override {
    return clock_.read_awake();
  }
  // Logs the time asked for, not the time taken: a two second pause reads "sleep 2000ms" even when
  // extra_sleep adds six more. The overrun is added after the inner sleep, so the caller sees it
  // only when it next reads the clock.
  void sleep_for(std::chrono::nanoseconds d) override {
    log_.push_back("sleep " + std::to_string(d.count() / 1'000'000) + "ms");
    clock_.sleep_for(d);
    clock_.advance(extra_sleep);
  }
  // Lets a test move time or suspend the machine beneath the driver without leaving a log entry.
  FakeClock& fake() { return clock_; }

  // How much longer than asked every sleep takes.
  std::chrono::nanoseconds extra_sleep{0};

 private:
  Log& log_;
  FakeClock clock_;
};

// A wall clock that reads a whole second of the day, and no change of the
// clocks anywhere; the wait is the program's own search over it.
class FixedLocalClock final : public LocalClock {
 public:
  // Subtracting the remainder of the division by 86400 leaves a midnight, here 1799971200, to
  // which the time of day is added. The function passed last returns its argument unchanged, so
  // local time equals UTC all year round. At the default 10:00, a wait until 14:30 comes to 16200
  // seconds.
  Result<std::chrono::nanoseconds, std::string> until(const WallTime& time) override {
    if (failure) {
      return make_err(*failure);
    }
    // Some day in 2027, read as UTC.
    return wait_until_wall_time(1'800'000'000 - 1'800'000'000 % 86400 + seconds, 0, time,
                                [](std::int64_t t) { return std::optional<std::int64_t>(t); });
  }
  // Seconds since midnight, expected in the range 0 to 86399; the default is 10:00.
  std::uint32_t seconds = 10 * 3600;
  std::optional<std::string> failure;
};

// Logs when the machine is first held awake and when it is let go.
class LoggingHold final : public AwakeHold {
 public:
  // The log entry is the bare word "hold". The entry for awaited processes starts with the same
  // word but goes on with their ids or names, as in "hold 4242 rsync".
  explicit LoggingHold(Log& log) : log_(log) { log_.push_back("hold"); }
  // The release is logged on destruction, so its place in the log shows how long the driver kept
  // the object: after "execute" on a completed run, and straight after "countdown" on a cancelled
  // one.
  ~LoggingHold() override { log_.push_back("release"); }
  std::optional<std::string> take_failure(std::chrono::nanoseconds) override {
    return std::nullopt;
  }

 private:
  Log& log_;
};

// Plays the countdown without waiting: run_countdown logs what it was asked to do and returns the
// end the test has set. The flag is shared with the driver, so clearing it has the effect of a
// Ctrl+C. All the fields must be set before run() is called, or from one of the hooks that run
// during it.
class FakeCountdown final : public CountdownService {
 public:
  explicit FakeCountdown(Log& log) : log_(log) {}
  // Logs before it fails, so a run that cannot install its handler still shows "install" as its
  // last step.
  Result<RunningFlag, std::string> install_ctrl_c_watcher() override {
    log_.push_back("install");
    if (install_error) {
      return make_err(*install_error);
    }
    // Returns the shared pointer itself, not a new flag, so a test that later stores false through
    // countdown.flag changes what the driver reads.
    return flag;
  }
  // The last say before the action. It refuses when the flag has been cleared, and also when
  // cancel_at_action is set, which leaves the flag true so that only this call can tell the driver
  // of the cancel.
  bool begin_action() override { return flag->load() && !cancel_at_action; }
  // Logs the references in command line order, by id where one is given and otherwise by name.
  // With no references it would log a bare "hold" ahead of the check; the logs expected for runs
  // without --after have no such entry, so they also establish that the driver doesn't call it
  // then.
  Result<HeldProcesses, AwaitRefusal> hold_awaited(const std::vector<ProcessRef>& refs) override {
    std::string line = "hold";
    for (const ProcessRef& ref : refs) {
      line += " " + (ref.id ? std::to_string(*ref.id) : ref.name);
    }
    log_.push_back(line);
    if (hold_refusal) {
      return make_err(*hold_refusal);
    }
    HeldProcesses held;
    for (const ProcessRef& ref : refs) {
      // Fills in whichever half the reference lacks: an id gets the name "x" and a name gets the
      // id 7. So 4242 and rsync are later shown as "x (4242), rsync (7)".
      held.push_back(std::make_unique<HeldProcess>(ref.id.value_or(7), ref.id ? "x" : ref.name));
    }
    return held;
  }
  std::unique_ptr<AwakeHold> keep_awake(const Schedule&, PowerAction action,
                                        std::string_view awaited) override {
    // Recorded when the hold is taken, before run_countdown is called; the action passed to
    // run_countdown itself is not looked at.
    counted_down_to = action;
    // Copied into a string of its own, since the view need not stay valid after the call.
    held_for = awaited;
    return std::make_unique<LoggingHold>(log_);
  }
  // Acts out a countdown in a fixed order: the wait for processes, the countdown entry, a cancel,
  // the steering hook, and then the result. A cleared flag wins over the end the test has set.
  CountdownEnd run_countdown(const Schedule& schedule, PowerAction, bool ascii, bool,
                             const std::atomic<bool>&, AwakeHold&,
                             HeldProcesses& awaited) override {
    // Telling the events that the processes have ended is what puts "Done waiting for" in the
    // trail. When the run is to be cancelled that call is left out, and the trail goes from
    // "Scheduled" straight to "Cancelled".
    if (!awaited.empty()) {
      log_.push_back("wait for " + std::to_string(awaited.size()));
      // A cancel here ends the wait before the processes do.
      if (!cancel_during_countdown && events != nullptr) {
        events->processes_ended();
      }
    }
    log_.push_back("countdown " + std::to_string(schedule.duration_seconds) +
                   (ascii ? " ascii" : ""));
    // Clears the flag as a watcher would, instead of returning at once, so the steering hook still
    // runs and the driver finds the flag down afterwards.
    if (cancel_during_countdown) {
      flag->store(false);
    }
    if (steered && events != nullptr) {
      steered(*events);
    }
    // The result here carries no steerer and no postponement, whatever the test has set; the trail
    // cases expect such an end to read "by Ctrl+C at the console".
    if (!flag->load()) {
      return {CountdownOutcome::cancelled, {}};
    }
    // Only a failed end carries a message; the others leave it empty. The steerer and the
    // postponement are copied over whatever the end is, so a completed run can report a
    // postponement too.
    CountdownEnd result{
        end, end == CountdownOutcome::failed ? "Could not read the monotonic clock: x" : ""};
    result.cancelled_by = cancelled_by;
    result.postponed = postponed;
    return result;
  }

  // Starts as true, meaning the run goes on. Nothing in this class sets it back, so a test that
  // runs again after a cancel has to store true itself.
  RunningFlag flag = std::make_shared<std::atomic<bool>>(true);
  bool cancel_during_countdown = false;
  // A Ctrl+C that reaches the watcher after the driver's last look at the
  // flag, before the action.
  bool cancel_at_action = false;
  CountdownOutcome end = CountdownOutcome::completed;
  // Counts only together with an end of cancelled; left as it is, it stands for Ctrl+C at the
  // console in the trail.
  Steerer cancelled_by;
  std::chrono::seconds postponed{0};
  // What the countdown tells its hook while it runs.
  std::function<void(SteerEvents&)> steered;
  // Where the end of the wait and the steering are reported. The fixture points it at the object
  // the driver is also given; while it is null those reports are skipped.
  SteerEvents* events = nullptr;
  std::optional<PowerAction> counted_down_to;
  std::string held_for;
  std::optional<std::string> install_error;
  std::optional<AwaitRefusal> hold_refusal;

 private:
  Log& log_;
};

// Stands in for the power actions and the disk flush: it logs each call, runs the test's hook if
// there is one, and returns the result the test has chosen.
class FakeSystem final : public SystemOperations {
 public:
  explicit FakeSystem(Log& log) : log_(log) {}
  // The suffixes show what the plan asks for, as in "check shutdown force". "waits" is there when
  // a countdown or an awaited process comes before the action: "-t 0" alone has none, while "-t 0
  // --after 9" has it.
  Preflight check_power_action(const ActionPlan& plan) override {
    log_.push_back("check " + std::string(keyword(plan.action)) + (plan.force ? " force" : "") +
                   (plan.waits ? " waits" : ""));
    return preflight;
  }
  // The hook runs before the error is returned, so a test can look at the state at the moment of
  // the action even when that action is going to fail.
  Status<std::string> execute_power_action(PowerAction action, bool force,
                                           std::string_view reason) override {
    log_.push_back("execute " + std::string(keyword(action)) + (force ? " force" : ""));
    // Stores a copy, as the view may end with the call. One entry is added per attempt, failed
    // ones included.
    reasons.emplace_back(reason);
    if (on_execute) {
      on_execute();
    }
    if (action_error) {
      return make_err(*action_error);
    }
    return Ok{};
  }
  // Always returns an error, so each test that flushes and still reaches its action also shows
  // that a failed flush doesn't stop the run. The text goes out before the hook runs, so whatever
  // the hook does comes late in the flush.
  Status<std::string> flush_file_system(OutputStream& out) override {
    log_.push_back("flush");
    out.write("Flushing file system : \nFlush completed for  : 0 drives\n\n");
    if (on_flush) {
      on_flush();
    }
    return make_err(std::string("\nFailed to flush any drives"));
  }

  std::optional<std::string> action_error;
  // As it stands by default it has no refusal and no warnings, and the run goes on in silence.
  Preflight preflight;
  std::vector<std::string> reasons;
  std::function<void()> on_flush;
  std::function<void()> on_execute;

 private:
  Log& log_;
};

// The trail's lines, each with its level's initial: "N Scheduled ...".
class FakeTrail final : public Trail {
 public:
  // A level that is neither error nor warning gets "N". The line is copied, so it can be compared
  // once the run is over.
  void record(TrailLevel level, std::string_view line) override {
    const char initial = level == TrailLevel::error     ? 'E'
                         : level == TrailLevel::warning ? 'W'
                                                        : 'N';
    lines.push_back(std::string(1, initial) + " " + std::string(line));
  }
  std::vector<std::string> lines;
};

// Holds a complete set of fakes wired into one RunDependencies. GoogleTest builds a new fixture
// for each test and each parameter, so nothing carries over between them; within one test, output,
// log and settings pile up from run to run.
class RunTest : public ::testing::Test {
 protected:
  // Gives the fake countdown the same event object as the driver gets through platform, so that
  // steering and driver write their lines to one trail in the order they happen.
  RunTest() { countdown.events = &steer_trail; }

  // Puts the program's name in front, as in a real argument list, so tests list only the options.
  // The return value is the exit status.
  int run_with(std::vector<std::string> args) {
    args.insert(args.begin(), "nocto");
    return run(platform, args);
  }

  // Members are built in the order they are declared. The log must come before the clock,
  // countdown and system that refer to it, trail before steer_trail, and platform last because it
  // takes in all the others.
  Log log;
  FakeOutput out;
  FakeOutput err;
  FakeEnvironment env;
  FixedLocalClock local_clock;
  LoggingClock clock{log};
  FakeCountdown countdown{log};
  FakeSystem system{log};
  FakeTrail trail;
  TrailSteerEvents steer_trail{trail};
  RunDependencies platform{out,       err,    env,   local_clock, clock,
                           countdown, system, trail, nullptr,     &steer_trail};

  // Expected at the start of standard output even when the run fails later. The version macro is a
  // string literal, joined to its neighbours at compile time, so the tests follow a change of
  // version without being edited.
  const std::string banner = "Nocto v" NOCTO_VERSION_MAJOR_MINOR
                             " - hibernate, sleep, shutdown, restart, logoff or lock on a timer\n" +
                             std::string(75, '-') + "\n\n";
};

TEST_F(RunTest, NoArgumentsShowsHelpOnStandardErrorAndNothingElse) {
  EXPECT_EQ(run_with({}), 2);
  EXPECT_EQ(out.text(), banner);
  EXPECT_NE(err.text().find("Usage: nocto [OPTIONS] --time <TIME> --action <ACTION>"),
            std::string::npos);
  EXPECT_TRUE(log.empty());
}

// At zero minutes with nothing to wait for, the driver installs no Ctrl+C watcher and takes no
// hold; the exact log would show either one.
TEST_F(RunTest, ImmediateWithoutFlushGoesStraightToTheAction) {
  EXPECT_EQ(run_with({"-t", "0", "-a", "lock"}), 0);
  EXPECT_EQ(log, (Log{"check lock", "execute lock"}));
  EXPECT_EQ(out.text(), banner +
                            "  Action : \U0001F512 Lock the workstation\n"
                            "  Time   : \U0001F4C5 Immediate execution\n"
                            "  Flush Disk  : \U0001F6BD No\n\n"
                            "\u23F0 Executing \U0001F512 action immediately...\n");
  EXPECT_EQ(err.text(), "");
}

TEST_F(RunTest, ImmediateWithFlushPausesTwoSecondsBeforeTheNotice) {
  EXPECT_EQ(run_with({"-t", "0", "-a", "sleep", "-f", "-A"}), 0);
  EXPECT_EQ(log, (Log{"check sleep", "flush", "sleep 2000ms", "execute sleep"}));
  const std::string text = out.text();
  const std::size_t flushed = text.find("Flush completed");
  // With -A the clock sign in front of the notice is dropped but its space stays, and the action's
  // sign becomes a tag, hence the leading space and the two spaces before "[SLEEP]".
  const std::size_t notice = text.find(" Executing  [SLEEP] action immediately...\n");
  ASSERT_NE(flushed, std::string::npos) << text;
  ASSERT_NE(notice, std::string::npos) << text;
  EXPECT_LT(flushed, notice);
  // The flush failed on every drive; that is not reported.
  EXPECT_EQ(err.text(), "");
}

TEST_F(RunTest, FailedActionIsReportedWithStatusOne) {
  system.action_error = "Failed to hibernate system";
  EXPECT_EQ(run_with({"-t", "0", "-a", "hibernate"}), 1);
  EXPECT_EQ(err.text(), "Error executing power action: Failed to hibernate system\n");
}

// The first field of the refusal picks the form of the error. True makes it a mistake on the
// command line, with status 2 and the hint about --help; false, as in the next test, makes it a
// plain "Error:" with status 1. Both end the run before the check and the summary.
TEST_F(RunTest, AfterWhatIsNotRunningIsACommandLineErrorBeforeTheSummary) {
  countdown.hold_refusal = AwaitRefusal{true, "no process named 'ffmpg' is running"};
  EXPECT_EQ(run_with({"-t", "5", "-a", "lock", "--after", "ffmpg"}), 2);
  EXPECT_EQ(out.text(), banner);
  EXPECT_EQ(err.text(),
            "error: no process named 'ffmpg' is running\n\nFor more information, try '--help'.\n");
  EXPECT_EQ(log, (Log{"hold ffmpg"}));
}

TEST_F(RunTest, AfterAProcessThatCannotBeHeldIsAnErrorWithStatusOne) {
  countdown.hold_refusal = AwaitRefusal{false, "cannot wait for process 4: Access is denied."};
  EXPECT_EQ(run_with({"-t", "5", "-a", "lock", "--after", "4"}), 1);
  EXPECT_EQ(out.text(), banner);
  EXPECT_EQ(err.text(), "Error: cannot wait for process 4: Access is denied.\n");
  EXPECT_EQ(log, (Log{"hold 4"}));
}

// Zero minutes after processes: held awake and cancellable through the wait,
// then the action at once, as without them.
TEST_F(RunTest, AfterWithZeroMinutesWaitsThenActsAtOnce) {
  EXPECT_EQ(run_with({"-t", "0", "-a", "lock", "--after", "4242", "--after", "rsync"}), 0);
  EXPECT_EQ(log, (Log{"hold 4242 rsync", "check lock waits", "install", "hold", "wait for 2",
                      "countdown 0", "execute lock", "release"}));
  // The names handed to the hold are those of the processes actually held, with their ids, not the
  // words typed after --after.
  EXPECT_EQ(countdown.held_for, "x (4242), rsync (7)");
  EXPECT_EQ(out.text(), banner +
                            "  Action : \U0001F512 Lock the workstation\n"
                            "  Time   : \U0001F4C5 Immediate execution\n"
                            "  After  : \u23F3 x (4242), rsync (7)\n"
                            "  Flush Disk  : \U0001F6BD No\n\n"
                            "\u23F0 Executing \U0001F512 action immediately...\n");
}

TEST_F(RunTest, AfterWithMinutesAnnouncesTheTimeAsUsual) {
  EXPECT_EQ(run_with({"-t", "5", "-a", "lock", "--after", "9"}), 0);
  EXPECT_EQ(log, (Log{"hold 9", "check lock waits", "install", "hold", "wait for 1",
                      "countdown 300", "execute lock", "release"}));
  EXPECT_NE(out.text().find("Time's up!"), std::string::npos);
}

// The cancel comes with zero minutes set, where the action would otherwise follow at once. The
// "release" entry shows that the hold is let go on this path as well.
TEST_F(RunTest, CancelledDuringTheWaitEndsQuietlyWithoutAction) {
  countdown.cancel_during_countdown = true;
  EXPECT_EQ(run_with({"-t", "0", "-a", "lock", "--after", "9"}), 0);
  EXPECT_EQ(log, (Log{"hold 9", "check lock waits", "install", "hold", "wait for 1", "countdown 0",
                      "release"}));
  EXPECT_EQ(out.text().find("Executing"), std::string::npos);
}

// A cancel is a normal end with status 0, and "release" right after the countdown shows that
// neither the flush nor its pause was begun.
TEST_F(RunTest, CancelledCountdownEndsQuietlyWithoutFlushOrAction) {
  countdown.cancel_during_countdown = true;
  EXPECT_EQ(run_with({"-t", "5", "-a", "shutdown", "-f"}), 0);
  EXPECT_EQ(log, (Log{"check shutdown waits", "install", "hold", "countdown 300", "release"}));
  EXPECT_EQ(out.text().find("Time's up"), std::string::npos);
}

TEST_F(RunTest, CompletedCountdownFlushesPausesAnnouncesAndActs) {
  EXPECT_EQ(run_with({"-t", "5", "-a", "restart", "-f", "-A"}), 0);
  // The machine is held awake until the action has returned.
  EXPECT_EQ(log, (Log{"check restart waits", "install", "hold", "countdown 300 ascii", "flush",
                      "sleep 2000ms", "execute restart", "release"}));
  const std::string text = out.text();
  EXPECT_NE(text.find("Flush completed"), std::string::npos);
  // The notice has 43 characters, line break included, so this compares the very end of the
  // output: nothing may be written after it.
  EXPECT_EQ(text.substr(text.size() - 43), " Time's up! Executing  [RESTART] action...\n");
}

// One way for a countdown to end without its action, with the exact text expected on standard
// error.
struct MissedCase {
  std::vector<std::string> args;
  CountdownOutcome end;
  std::string error;
};

class MissedEnd : public RunTest, public ::testing::WithParamInterface<MissedCase> {};

TEST_P(MissedEnd, IsReportedWithStatusOneWithoutFlushOrAction) {
  countdown.end = GetParam().end;
  EXPECT_EQ(run_with(GetParam().args), 1);
  // Checked, installed, held and counted down; then no flush, no pause and
  // no action.
  ASSERT_EQ(log.size(), 5u);
  // The size check above ends the test if the log is shorter, which keeps these indexes in range.
  // The entries left unchecked are those of the hold and the countdown, at 2 and 3.
  EXPECT_EQ(log[1], "install");
  EXPECT_EQ(log[4], "release");
  EXPECT_EQ(countdown.counted_down_to, PowerAction::shutdown);
  EXPECT_EQ(err.text(), GetParam().error);
  EXPECT_EQ(out.text().find("Time's up"), std::string::npos);
  EXPECT_EQ(out.text().find("Flushing"), std::string::npos);
}

// Both texts stop at the opening bracket, and each case adds the time and the closing one. The
// time is shown in the program's own form: "90" as "90 minutes", "1" as "1 minute", and "2:30 PM"
// as "14:30:00". An end of missed gives the first text, late the second.
const std::string kAsleep = "Not executing: the system was asleep at the set time (";
const std::string kStopped = "Not executing: the system was asleep or stopped at the set time (";

INSTANTIATE_TEST_SUITE_P(Forms, MissedEnd,
                         ::testing::Values(MissedCase{{"-t", "90", "-a", "shutdown", "-f"},
                                                      CountdownOutcome::missed,
                                                      kAsleep + "90 minutes)\n"},
                                           MissedCase{{"-t", "1", "-a", "shutdown", "-f"},
                                                      CountdownOutcome::missed,
                                                      kAsleep + "1 minute)\n"},
                                           MissedCase{{"-t", "2:30 PM", "-a", "shutdown", "-f"},
                                                      CountdownOutcome::missed,
                                                      kAsleep + "14:30:00)\n"},
                                           MissedCase{{"-t", "2:30 PM", "-a", "shutdown", "-f"},
                                                      CountdownOutcome::late,
                                                      kStopped + "14:30:00)\n"},
                                           MissedCase{
                                               {"-t", "1", "-a", "shutdown", "-f"},
                                               CountdownOutcome::failed,
                                               "Error: Could not read the monotonic clock: x\n"}));

// The flush and the pause after the countdown are judged as the countdown
// is: the machine asleep through them, or the pause running far over, means
// no action.
TEST_F(RunTest, SleepOrStopDuringThePauseAfterTheFlushIsMissed) {
  // The change to the clock is made from inside the flush, by way of the system's hook. Ten
  // minutes of slow but wakeful flushing are allowed, ten minutes asleep are not, and a two second
  // pause that takes eight counts as late.
  struct Case {
    const char* name;
    std::function<void()> during_flush;
    int status;
    std::string error;
  };
  FakeClock& fake = clock.fake();
  const Case cases[] = {
      {"a slow flush", [&] { fake.advance(std::chrono::minutes(10)); }, 0, ""},
      {"asleep during the flush", [&] { fake.suspend(std::chrono::minutes(10)); }, 1,
       kAsleep + "1 minute)\n"},
      {"stopped during the pause", [&] { clock.extra_sleep = std::chrono::seconds(6); }, 1,
       kStopped + "1 minute)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    err.clear();
    // The last case sets the overrun on the shared clock, so it is put back to zero before each
    // run instead of relying on the order of the cases.
    clock.extra_sleep = {};
    system.on_flush = c.during_flush;
    EXPECT_EQ(run_with({"-t", "1", "-a", "shutdown", "-f"}), c.status);
    EXPECT_EQ(err.text(), c.error);
    EXPECT_EQ(log.back(), "release");
    // The entry before "release" is the last thing the run did. In the two missed cases it is the
    // pause: even sleep during the flush doesn't cut the pause short, and the verdict comes after
    // it.
    EXPECT_EQ(log[log.size() - 2], c.status == 0 ? "execute shutdown" : "sleep 2000ms");
  }
}

// The watcher has already printed "Operation cancelled by user." by then:
// during the flush (or the pause), or after the driver's last look at the
// flag, until the action begins.
TEST_F(RunTest, CtrlCAfterTheCountdownStopsTheActionUntilItBegins) {
  // The first case clears the flag in the middle of the flush; the second leaves it up and has
  // begin_action refuse. The second must stay last, since the loop doesn't reset cancel_at_action.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"during the flush", [this] { system.on_flush = [this] { countdown.flag->store(false); }; }},
      {"just before the action", [this] { countdown.cancel_at_action = true; }},
  };
  for (const auto& [name, cancel] : cases) {
    SCOPED_TRACE(name);
    log.clear();
    // The first case leaves the flag false, and without this the second run would be cancelled as
    // soon as its countdown began.
    countdown.flag->store(true);
    system.on_flush = {};
    cancel();
    EXPECT_EQ(run_with({"-t", "1", "-a", "shutdown", "-f"}), 0);
    // One log serves both cases: a Ctrl+C during the flush still lets the pause run to its end,
    // and only the notice and the action are left out.
    EXPECT_EQ(log, (Log{"check shutdown waits", "install", "hold", "countdown 60", "flush",
                        "sleep 2000ms", "release"}));
    EXPECT_EQ(out.text().find("Time's up"), std::string::npos);
  }
}

// One run with the full list of trail lines it must leave, no more and no fewer. The name becomes
// part of the test's name, so it has to be unique and made of letters, digits or underscores.
struct TrailCase {
  std::string name;
  std::vector<std::string> args;
  // May be null, for a run that needs nothing changed; the test looks before calling it.
  std::function<void(FakeCountdown&, FakeSystem&)> set_up;
  int status;
  std::vector<std::string> lines;
};

class RunTrail : public RunTest, public ::testing::WithParamInterface<TrailCase> {};

// Every way a run ends leaves its line in the trail, after the one that says
// what was scheduled.
TEST_P(RunTrail, RecordsEachEvent) {
  if (GetParam().set_up) {
    GetParam().set_up(countdown, system);
  }
  EXPECT_EQ(run_with(GetParam().args), GetParam().status);
  EXPECT_EQ(trail.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunTrail,
    ::testing::Values(
        TrailCase{"Help", {"--help"}, nullptr, 0, {}},
        TrailCase{
            "Immediate", {"-t", "0", "-a", "lock"}, nullptr, 0, {"N Executed lock immediately"}},
        TrailCase{"ImmediateFailed",
                  {"-t", "0", "-a", "lock"},
                  [](FakeCountdown&, FakeSystem& s) { s.action_error = "Nope"; },
                  1,
                  {"E Failed lock immediately: Nope"}},
        TrailCase{"Completed",
                  {"-t", "5", "-a", "restart"},
                  nullptr,
                  0,
                  {"N Scheduled restart after 5 minutes", "N Executed restart after 5 minutes"}},
        TrailCase{"AfterProcesses",
                  {"-t", "5", "-a", "hibernate", "--after", "4242", "--after", "rsync"},
                  nullptr,
                  0,
                  {"N Scheduled hibernate after 5 minutes, waiting first for x (4242), rsync (7)",
                   "N Done waiting for x (4242), rsync (7): hibernate after 5 minutes",
                   "N Executed hibernate after 5 minutes"}},
        TrailCase{"CancelledDuringTheWait",
                  {"-t", "0", "-a", "lock", "--after", "9"},
                  [](FakeCountdown& c, FakeSystem&) { c.cancel_during_countdown = true; },
                  0,
                  {"N Scheduled lock immediately, waiting first for x (9)",
                   "N Cancelled lock immediately, by Ctrl+C at the console"}},
        // The console shows "?" for what it cannot; the log takes the name.
        TrailCase{"AsciiConsoleLeavesTheNamesWhole",
                  {"-A", "-t", "1", "-a", "lock", "--after", "caf\u00e9"},
                  nullptr,
                  0,
                  {"N Scheduled lock after 1 minute, waiting first for caf\u00e9 (7)",
                   "N Done waiting for caf\u00e9 (7): lock after 1 minute",
                   "N Executed lock after 1 minute"}},
        TrailCase{"CompletedAfterAPostponement",
                  {"-t", "5", "-a", "restart"},
                  [](FakeCountdown& c, FakeSystem&) { c.postponed = std::chrono::minutes(10); },
                  0,
                  {"N Scheduled restart after 5 minutes",
                   "N Executed restart after 5 minutes, postponed by 10 minutes"}},
        TrailCase{"CancelledWithCtrlC",
                  {"-t", "5", "-a", "shutdown"},
                  [](FakeCountdown& c, FakeSystem&) { c.cancel_during_countdown = true; },
                  0,
                  {"N Scheduled shutdown after 5 minutes",
                   "N Cancelled shutdown after 5 minutes, by Ctrl+C at the console"}},
        TrailCase{"CancelledFromTheNotice",
                  {"-t", "5", "-a", "shutdown"},
                  [](FakeCountdown& c, FakeSystem&) {
                    // Ends as cancelled while the running flag stays up, so the driver has to go
                    // by the countdown's result here and not by the flag alone.
                    c.end = CountdownOutcome::cancelled;
                    c.cancelled_by = Steerer{Steerer::Via::notice, 0, {}};
                  },
                  0,
                  {"N Scheduled shutdown after 5 minutes",
                   "N Cancelled shutdown after 5 minutes, from the desktop notice"}},
        TrailCase{"PostponedThenCancelledByAProcess",
                  {"-t", "14:30", "-a", "shutdown"},
                  [](FakeCountdown& c, FakeSystem&) {
                    // Captured by value below, because the hook is called during the run, after
                    // this function has returned and its locals are gone.
                    const Steerer bob{Steerer::Via::endpoint, 4242, "bob"};
                    c.steered = [bob](SteerEvents& events) {
                      events.postponed(bob, std::chrono::minutes(10));
                    };
                    // The postponement is told twice, and each telling feeds another line: the
                    // event gives "Postponed", while the field in the result adds "postponed by 10
                    // minutes" to "Cancelled".
                    c.end = CountdownOutcome::cancelled;
                    c.cancelled_by = bob;
                    c.postponed = std::chrono::minutes(10);
                  },
                  0,
                  {"N Scheduled shutdown at 14:30:00",
                   "N Postponed shutdown at 14:30:00 by 10 minutes, by process 4242 of user bob",
                   "N Cancelled shutdown at 14:30:00, postponed by 10 minutes, by process 4242 "
                   "of user bob"}},
        TrailCase{"RefusedAProcess",
                  {"-t", "5", "-a", "lock"},
                  [](FakeCountdown& c, FakeSystem&) {
                    // A refusal is only reported; the end stays completed, so the action is still
                    // carried out after the warning line.
                    c.steered = [](SteerEvents& events) {
                      events.refused(Steerer{Steerer::Via::endpoint, 99, "mallory"});
                    };
                  },
                  0,
                  {"N Scheduled lock after 5 minutes",
                   "W Refused to steer lock after 5 minutes, asked by process 99 of user mallory",
                   "N Executed lock after 5 minutes"}},
        TrailCase{
            "CtrlCDuringTheFlush",
            {"-t", "5", "-a", "shutdown", "-f"},
            [](FakeCountdown& c, FakeSystem& s) { s.on_flush = [&c] { c.flag->store(false); }; },
            0,
            {"N Scheduled shutdown after 5 minutes",
             "N Cancelled shutdown after 5 minutes, by Ctrl+C at the console"}},
        TrailCase{"Missed",
                  {"-t", "5", "-a", "lock"},
                  [](FakeCountdown& c, FakeSystem&) { c.end = CountdownOutcome::missed; },
                  1,
                  {"N Scheduled lock after 5 minutes",
                   "W Missed lock after 5 minutes: the system was asleep at the set time"}},
        TrailCase{"Late",
                  {"-t", "5", "-a", "lock"},
                  [](FakeCountdown& c, FakeSystem&) { c.end = CountdownOutcome::late; },
                  1,
                  {"N Scheduled lock after 5 minutes",
                   "W Missed lock after 5 minutes: the system was asleep or stopped at the set "
                   "time"}},
        TrailCase{"CountdownFailed",
                  {"-t", "5", "-a", "lock"},
                  [](FakeCountdown& c, FakeSystem&) { c.end = CountdownOutcome::failed; },
                  1,
                  {"N Scheduled lock after 5 minutes",
                   "E Failed lock after 5 minutes: Could not read the monotonic clock: x"}},
        TrailCase{"ActionFailedAfterTheCountdown",
                  {"-t", "5", "-a", "hibernate"},
                  [](FakeCountdown&, FakeSystem& s) { s.action_error = "Access is denied."; },
                  1,
                  {"N Scheduled hibernate after 5 minutes",
                   "E Failed hibernate after 5 minutes: Access is denied."}}),
    [](const ::testing::TestParamInfo<TrailCase>& info) { return info.param.name; });

// The reason uses the same wording for the plan as the trail, with the program's name in front.
// The exact list also shows that the action was asked for once.
TEST_F(RunTest, TheActionIsAskedForWithThePlanAsItsReason) {
  EXPECT_EQ(run_with({"-t", "14:30", "-a", "shutdown"}), 0);
  EXPECT_EQ(system.reasons, (std::vector<std::string>{"Nocto: shutdown at 14:30:00"}));
}

// Pairs a command line with the status it must give when nothing can be written to standard
// output.
struct UnwrittenCase {
  std::string name;
  std::vector<std::string> args;
  int status;
};

class UnwrittenAnswer : public RunTest, public ::testing::WithParamInterface<UnwrittenCase> {};

// Standard output takes nothing (closed, or a full disk): a command whose
// answer is its output fails; a plan goes ahead as if it had been written.
TEST_P(UnwrittenAnswer, Status) {
  out.fail_writes = true;
  EXPECT_EQ(run_with(GetParam().args), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwrittenAnswer,
    ::testing::Values(UnwrittenCase{"HelpFails", {"--help"}, 1},
                      UnwrittenCase{"UsageErrorKeepsItsStatus", {"--tme"}, 2},
                      UnwrittenCase{"ImmediateActionStillActs", {"-t", "0", "-a", "lock"}, 0},
                      UnwrittenCase{"CountdownStillActs", {"-t", "5", "-a", "lock"}, 0}),
    [](const ::testing::TestParamInfo<UnwrittenCase>& info) { return info.param.name; });

// The status alone would not show that the action took place, so this compares the whole log with
// that of an ordinary run.
TEST_F(RunTest, UnwrittenCountdownStillReachesItsAction) {
  out.fail_writes = true;
  EXPECT_EQ(run_with({"-t", "5", "-a", "lock"}), 0);
  EXPECT_EQ(log, (Log{"check lock waits", "install", "hold", "countdown 300", "execute lock",
                      "release"}));
}

// Traced in seconds: 14:30 is 52200, and from 10:00, which is 36000, that leaves 16200. From 14:30
// itself the difference is zero and becomes 86400, a full day; from 23:59:59 to midnight one
// second is left.
TEST_F(RunTest, ClockTimeCountsDownFromTheLocalTimeOfDay) {
  struct Case {
    std::uint32_t now;
    const char* time;
    const char* countdown;
  };
  // The time it is now, midnight included, is tomorrow's: a whole day.
  for (const Case& c : {Case{10 * 3600, "14:30", "countdown 16200"},
                        Case{14 * 3600 + 30 * 60, "14:30", "countdown 86400"},
                        Case{0, "00:00", "countdown 86400"}, Case{86399, "00:00", "countdown 1"}}) {
    SCOPED_TRACE(c.time);
    log.clear();
    local_clock.seconds = c.now;
    EXPECT_EQ(run_with({"-t", c.time, "-a", "lock"}), 0);
    ASSERT_GE(log.size(), 4u);
    // The countdown is the fourth entry, after the check, the install and the hold.
    EXPECT_EQ(log[3], c.countdown);
  }
}

// The hold is taken only once the watcher is in place, so this failure leaves neither "hold" nor
// "release" in the log.
TEST_F(RunTest, HandlerThatCannotBeInstalledEndsTheRunBeforeTheCountdown) {
  countdown.install_error = "System(Os { code: 5, kind: PermissionDenied, message: \"x\" })";
  EXPECT_EQ(run_with({"-t", "5", "-a", "lock"}), 1);
  EXPECT_EQ(log, (Log{"check lock waits", "install"}));
  EXPECT_EQ(err.text(), "Error: System(Os { code: 5, kind: PermissionDenied, message: \"x\" })\n");
}

// The wait is worked out from the local clock before anything is checked or announced, so the
// output ends with the banner and no other step is logged.
TEST_F(RunTest, UnreadableLocalClockIsFatalBeforeTheSummary) {
  local_clock.failure = "No such local time";
  EXPECT_EQ(run_with({"-t", "14:30", "-a", "lock"}), 1);
  EXPECT_EQ(out.text(), banner);
  EXPECT_EQ(err.text(), "Fatal error: No such local time\n");
  EXPECT_TRUE(log.empty());
}

// Ctrl+C machinery that installs without a thread; the watcher never runs.
class InertCtrlCPlatform final : public CtrlCPlatform {
 public:
  void restore_ctrl_c() override {}
  Status<OsError> create_semaphore() override { return Ok{}; }
  Status<OsError> register_handler() override { return Ok{}; }
  void close_semaphore() override {}
  // Reports success but drops the function it is given, so no wait ever begins and the run can't
  // be cancelled from here.
  Status<OsError> start_thread(std::string_view, std::function<void()>) override { return Ok{}; }
  WaitOutcome wait() override { return {}; }
  std::string error_message(std::int32_t) override { return ""; }
  std::string error_kind(std::int32_t) override { return "Uncategorized"; }
};

// The real countdown on a console whose input has QuickEdit on: QuickEdit
// stays off until the action has returned, so that a click cannot stall
// what comes before it, and the input mode is back once the run has ended,
// also when the action failed.
TEST_F(RunTest, InputModeIsBackAfterTheActionEvenWhenItFails) {
  // The fakes are declared before the service that is built from them, so they are destroyed after
  // it.
  testing::FakeConsoleApi console = testing::FakeConsoleApi::tty(80, 24);
  // Set before the service is made, so that this is the mode the run finds. Windows keeps
  // QuickEdit in bit 0x40: 0x01F7 without it is 0x01B7.
  console.modes[StdHandle::input] = 0x01F7;
  testing::FakeCursor cursor;
  InertCtrlCPlatform cancel;
  // Outlives the thread that holds the machine awake, which this test does
  // not wait for.
  static testing::FakeIdleInhibitor inhibitor;
  NoConsoleWindow window;
  testing::FakeDesktopNotice notice;
  testing::FakeProcessWatch processes;
  testing::FakeCountdownEndpoint endpoint(clock.fake());
  std::unique_ptr<CountdownService> service =
      make_console_countdown_service(out, err, env, clock, console, cursor, cancel, inhibitor,
                                     window, notice, processes, endpoint);
  RunDependencies real_countdown{out, err, env, local_clock, clock, *service, system, trail};
  std::vector<std::uint32_t> input_modes;
  // Called just before the fake returns its error, so it catches the input mode at the very moment
  // of the action.
  system.on_execute = [&] { input_modes.push_back(console.modes[StdHandle::input]); };
  system.action_error = "Failed to put system to sleep";

  EXPECT_EQ(run(real_countdown, {"nocto", "-t", "1", "-a", "sleep"}), 1);
  EXPECT_EQ(input_modes, (std::vector<std::uint32_t>{0x01B7}));
  EXPECT_EQ(console.calls.front(), "set_console_mode 0 " + std::to_string(0x01B7));
  // Read while the service still exists, so the mode has to be put back by the end of the run and
  // can't be left to the service's destructor. The log holds decimal numbers, here 503, against
  // 439 for the first call.
  EXPECT_EQ(console.calls.back(), "set_console_mode 0 " + std::to_string(0x01F7));
  EXPECT_NE(err.text().find("Error executing power action: Failed to put system to sleep\n"),
            std::string::npos);
}

// The pre-flight's three outcomes, with and without --check, on the
// immediate path and before a countdown: what the run writes after the
// summary, its status, and what it went on to do.
struct PreflightRunCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> refusal;
  std::vector<std::string> warnings;
  int status;
  std::string err;
  Log log;
};

class PreflightRun : public RunTest, public ::testing::WithParamInterface<PreflightRunCase> {};

// The refusal and the warnings are set on the system before the run, and the driver has to turn
// them into its status, its error text and the steps that follow. A single log entry means that
// the run stopped at the check.
TEST_P(PreflightRun, EndsOrGoesOnAsTheCheckSays) {
  const PreflightRunCase& c = GetParam();
  system.preflight.refusal = c.refusal;
  system.preflight.warnings = c.warnings;
  EXPECT_EQ(run_with(c.args), c.status);
  EXPECT_EQ(err.text(), c.err);
  EXPECT_EQ(log, c.log);
  // The summary is complete before the check speaks, and a run that ends
  // here writes nothing more to standard output.
  if (c.log.size() == 1) {
    const std::string text = out.text();
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << text;
  }
}

// The refusal is printed as it stands with a line break added, without the "Error:" that other
// failures get.
const std::string kRefusal = "Cannot hibernate: hibernation is turned off; turn it on";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PreflightRun,
    ::testing::Values(PreflightRunCase{"CannotAtOnce",
                                       {"-t", "0", "-a", "hibernate", "-f"},
                                       kRefusal,
                                       {},
                                       1,
                                       kRefusal + "\n",
                                       Log{"check hibernate"}},
                      PreflightRunCase{"CannotBeforeACountdown",
                                       {"-t", "30", "-a", "hibernate"},
                                       kRefusal,
                                       {"not shown"},
                                       1,
                                       kRefusal + "\n",
                                       Log{"check hibernate waits"}},
                      PreflightRunCase{"CheckReady",
                                       {"-t", "30", "-a", "lock", "--check"},
                                       {},
                                       {},
                                       0,
                                       "",
                                       Log{"check lock waits"}},
                      PreflightRunCase{"CheckWithAWarning",
                                       {"-c", "-t", "0", "-a", "restart"},
                                       {},
                                       {"Other programs hold off the restart"},
                                       0,
                                       "Warning: Other programs hold off the restart\n",
                                       Log{"check restart"}},
                      PreflightRunCase{"CheckCannot",
                                       {"--check", "-t", "14:30", "-a", "hibernate"},
                                       kRefusal,
                                       {},
                                       1,
                                       kRefusal + "\n",
                                       Log{"check hibernate waits"}},
                      PreflightRunCase{"ForceIsPassedOn",
                                       {"-t", "0", "-a", "shutdown", "--force"},
                                       {},
                                       {},
                                       0,
                                       "",
                                       Log{"check shutdown force", "execute shutdown force"}}),
    [](const ::testing::TestParamInfo<PreflightRunCase>& info) {
      return std::string(info.param.name);
    });

// A warning goes to standard error and changes neither the status nor any later step.
TEST_F(RunTest, AWarningComesBeforeTheCountdownWhichGoesOn) {
  system.preflight.warnings = {"Other programs hold off the shutdown: Backup (\"Copying\")"};
  EXPECT_EQ(run_with({"-t", "1", "-a", "shutdown"}), 0);
  EXPECT_EQ(err.text(), "Warning: Other programs hold off the shutdown: Backup (\"Copying\")\n");
  EXPECT_EQ(log, (Log{"check shutdown waits", "install", "hold", "countdown 60", "execute shutdown",
                      "release"}));
}

// Force is shown in the summary only when it is given.
TEST_F(RunTest, ForceHasASummaryLineOnlyWhenGiven) {
  EXPECT_EQ(run_with({"-t", "0", "-a", "logoff", "--force", "-A"}), 0);
  EXPECT_NE(out.text().find("  Flush Disk  :  No\n"
                            "  Force       : Yes, nothing open may stand in the way\n\n"),
            std::string::npos)
      << out.text();
  // Output adds up over runs, so without this the "Force" line of the first run would still be
  // found.
  out.clear();
  EXPECT_EQ(run_with({"-t", "0", "-a", "logoff", "-A"}), 0);
  EXPECT_EQ(out.text().find("Force"), std::string::npos);
}

// The hold's failure for the very cause the check already warned of is not
// told again; another cause still is.
class FailingHold final : public AwakeHold {
 public:
  explicit FailingHold(std::string why) : why_(std::move(why)) {}
  std::optional<std::string> take_failure(std::chrono::nanoseconds) override {
    // Gives the reason to the first caller and nothing to later ones, as the exchange empties the
    // field.
    return std::exchange(why_, std::nullopt);
  }

 private:
  std::optional<std::string> why_;
};

// A countdown whose only job is to ask the hold for its failure, keep the answer in told, and end
// as cancelled, so that no action follows.
class HoldReportingCountdown final : public CountdownService {
 public:
  explicit HoldReportingCountdown(std::string why) : why_(std::move(why)) {}
  Result<RunningFlag, std::string> install_ctrl_c_watcher() override {
    return std::make_shared<std::atomic<bool>>(true);
  }
  bool begin_action() override { return true; }
  Result<HeldProcesses, AwaitRefusal> hold_awaited(const std::vector<ProcessRef>&) override {
    return HeldProcesses{};
  }
  std::unique_ptr<AwakeHold> keep_awake(const Schedule&, PowerAction, std::string_view) override {
    return std::make_unique<FailingHold>(why_);
  }
  CountdownEnd run_countdown(const Schedule&, PowerAction, bool, bool, const std::atomic<bool>&,
                             AwakeHold& hold, HeldProcesses&) override {
    // The hold asked here is the one the driver passes in. The hold made by keep_awake would give
    // its reason on first asking, so an empty answer must be the driver's doing.
    told = hold.take_failure(std::chrono::nanoseconds(0));
    return {CountdownOutcome::cancelled, {}};
  }
  std::optional<std::string> told;

 private:
  std::string why_;
};

TEST_F(RunTest, AnUnreachedBusIsToldOnce) {
  const std::string cause = "Could not connect to the system bus: No such file (errno 2)";
  // The check warns of the same cause both times. When the hold fails for that cause, told must
  // stay empty; with "Access denied" the reason has to come through unchanged.
  for (const std::string& hold_failure : {cause, std::string("Access denied")}) {
    HoldReportingCountdown counting(hold_failure);
    RunDependencies with_hold{out, err, env, local_clock, clock, counting, system, trail};
    system.preflight = unreached_check(cause);
    std::vector<std::string> args{"nocto", "-t", "1", "-a", "lock"};
    EXPECT_EQ(run(with_hold, args), 0);
    EXPECT_EQ(counting.told,
              hold_failure == cause ? std::nullopt : std::optional<std::string>(hold_failure));
  }
}

}  // namespace
}  // namespace nocto
