#include "app/run.hpp"

#include "app/steer.hpp"
#include "app/summary.hpp"
#include "cli/command_line.hpp"
#include "cli/steer_command.hpp"
#include "countdown/awaited_processes.hpp"
#include "countdown/countdown.hpp"
#include "countdown/keep_awake.hpp"
#include "domain/trail_lines.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace nocto {

namespace {

constexpr std::chrono::seconds kPauseBeforeAction{2};

// The flush's result is not an outcome of the run: it has printed its own
// lines, and the action goes ahead either way.
void flush_and_pause(RunDependencies& p, const CliOptions& options) {
  if (!options.flush) {
    return;
  }
  (void)p.system.flush_file_system(p.out);
  p.clock.sleep_for(kPauseBeforeAction);
}

// The set time as the user gave it: the time of day, or the minute count.
std::string set_time_text(const CliOptions& options, const Schedule& schedule) {
  if (schedule.target_time) {
    return format_clock_time(*schedule.target_time);
  }
  const auto* minutes = std::get_if<Minutes>(&options.time);
  const std::uint64_t count = minutes != nullptr ? minutes->count : schedule.duration_minutes();
  return minutes_text(count);
}

// The same after a countdown, where the machine may sleep or be stopped
// during the flush or the pause just as during the countdown: what would
// have been missed then is missed now. The flush may take as long as the
// drives need.
CountdownEnd flush_and_pause_on_time(RunDependencies& p, const CliOptions& options) {
  if (!options.flush) {
    return {};
  }
  Result<ClockReading, std::string> before = read_clocks(p.clock);
  if (!before) {
    return {CountdownOutcome::failed, std::move(before).error()};
  }
  (void)p.system.flush_file_system(p.out);
  Result<ClockReading, std::string> flushed = read_clocks(p.clock);
  if (!flushed) {
    return {CountdownOutcome::failed, std::move(flushed).error()};
  }
  const std::chrono::nanoseconds due = flushed.value().total + kPauseBeforeAction;
  if (Status<std::string> waited = p.clock.sleep_until(due); !waited) {
    return {CountdownOutcome::failed, std::move(waited).error()};
  }
  Result<ClockReading, std::string> after = read_clocks(p.clock);
  if (!after) {
    return {CountdownOutcome::failed, std::move(after).error()};
  }
  return {judge_wait(before.value(), after.value(), due), {}};
}

// How the run ends when the countdown, or the flush and pause after it, did
// not end on time; nothing when it did. Each of these ends is one line of the
// trail.
std::optional<int> end_without_action(RunDependencies& p, const CliOptions& options,
                                      const Schedule& schedule, const CountdownEnd& end) {
  const std::string plan = plan_text(options.action, schedule, end.postponed);
  switch (end.outcome) {
    case CountdownOutcome::cancelled:
      p.trail.record(TrailLevel::notice, cancelled_line(plan, end.cancelled_by));
      return kExitSuccess;
    case CountdownOutcome::missed:
      // The machine slept through the set time and has just woken up: acting
      // now would take whoever woke it by surprise.
      p.err.write("Not executing: the system was asleep at the set time (" +
                  set_time_text(options, schedule) + ")\n");
      p.trail.record(TrailLevel::warning,
                     missed_line(plan, "the system was asleep at the set time"));
      return kExitFailure;
    case CountdownOutcome::late:
      // Nothing ran for a long while across the set time, and no sleep was
      // measured: a standby that the clocks counted as awake, a paused
      // virtual machine. Just as much of a surprise.
      p.err.write("Not executing: the system was asleep or stopped at the set time (" +
                  set_time_text(options, schedule) + ")\n");
      p.trail.record(TrailLevel::warning,
                     missed_line(plan, "the system was asleep or stopped at the set time"));
      return kExitFailure;
    case CountdownOutcome::failed:
      p.err.write("Error: " + end.error + "\n");
      p.trail.record(TrailLevel::error, failed_line(plan, end.error));
      return kExitFailure;
    case CountdownOutcome::completed:
      break;
  }
  return std::nullopt;
}

// A command whose whole answer is its output (the help) has not done its job
// when that output could not be written: a closed or full standard output
// turns its success into a failure, so that a script notices. A countdown's
// output is never judged this way: the plan goes ahead whatever its console
// does.
int answered(RunDependencies& p, int status) {
  if (!p.out.flush() && status == kExitSuccess) {
    return kExitFailure;
  }
  return status;
}

// plan names the action and its set time, for the trail and for the reason
// Windows records with a shutdown (event 1074).
int execute(RunDependencies& p, const CliOptions& options, const std::string& plan) {
  Status<std::string> result =
      p.system.execute_power_action(options.action, options.force, "Nocto: " + plan);
  if (!result) {
    p.err.write("Error executing power action: " + result.error() + "\n");
    p.trail.record(TrailLevel::error, failed_line(plan, result.error()));
    return kExitFailure;
  }
  p.trail.record(TrailLevel::notice, executed_line(plan));
  return kExitSuccess;
}

// The pre-flight's finding on standard error: each warning on a line of its
// own, or the one line of a refusal alone. The exit status when the run ends
// here; nothing when it goes on.
std::optional<int> report_preflight(RunDependencies& p, const CliOptions& options,
                                    const Preflight& found) {
  if (found.refusal) {
    p.err.write(*found.refusal + "\n");
    return kExitFailure;
  }
  for (const std::string& warning : found.warnings) {
    p.err.write("Warning: " + warning + "\n");
  }
  if (options.check) {
    return kExitSuccess;
  }
  return std::nullopt;
}

// The hold on the machine, without the failure the pre-flight has already
// told of: a bus that cannot be reached is said once, not once for each
// call that finds it so.
class HoldNotRepeating final : public AwakeHold {
 public:
  HoldNotRepeating(AwakeHold& hold, std::optional<std::string> said)
      : hold_(hold), said_(std::move(said)) {}
  std::optional<std::string> take_failure(std::chrono::nanoseconds wait) override {
    std::optional<std::string> failure = hold_.take_failure(wait);
    if (failure && said_ && *failure == *said_) {
      return std::nullopt;
    }
    return failure;
  }

 private:
  AwakeHold& hold_;
  std::optional<std::string> said_;
};

}  // namespace

int run(RunDependencies& p, const std::vector<std::string>& words) {
  if (std::optional<Result<SteerCommand, CommandLineExit>> steer = parse_steer_command(words)) {
    if (!*steer) {
      const CommandLineExit& exit = steer->error();
      if (exit.kind == CliErrorKind::help_requested) {
        print_banner(p.out);
      }
      write_command_line_exit(exit, p.out, p.err, p.env);
      return exit.exit_status;
    }
    if (p.endpoints == nullptr) {
      p.err.write("Error: no countdown can be reached from here\n");
      return kExitFailure;
    }
    SteerDependencies steering{p.out, p.err, *p.endpoints, p.local_clock};
    return run_steer_command(steering, steer->value());
  }

  print_banner(p.out);

  Result<CliOptions, CommandLineExit> parsed = parse_command_line(words);
  if (!parsed) {
    write_command_line_exit(parsed.error(), p.out, p.err, p.env);
    return answered(p, parsed.error().exit_status);
  }
  const CliOptions& options = parsed.value();

  // Held from the start, before the clock time's instant is fixed: a process
  // that ends from now on is seen to end, and no later process under its id
  // is taken for it. A name or id that matches nothing running is a typo,
  // never a reason to act at once.
  HeldProcesses awaited;
  if (!options.after.empty()) {
    Result<HeldProcesses, AwaitRefusal> held = p.countdown.hold_awaited(options.after);
    if (!held) {
      if (held.error().usage) {
        const CommandLineExit refusal = command_line_refusal(words, held.error().message);
        write_command_line_exit(refusal, p.out, p.err, p.env);
        return refusal.exit_status;
      }
      p.err.write("Error: " + held.error().message + "\n");
      return kExitFailure;
    }
    awaited = std::move(held).value();
  }

  const AskWallClock ask = [&p](const ClockTime& time) -> Result<WallClockWait, std::string> {
    Result<std::chrono::nanoseconds, std::string> length =
        p.local_clock.until(WallTime{time.hour, time.minute, time.second});
    if (!length) {
      return make_err(std::move(length).error());
    }
    // Read after the wall clock, so that the end instant can only fall a
    // little after the instant the wall clock reads the target, never
    // before it.
    Result<std::chrono::nanoseconds, std::string> from = p.clock.read();
    if (!from) {
      return make_err(std::move(from).error());
    }
    return WallClockWait{length.value(), from.value()};
  };
  Result<Schedule, std::string> schedule = make_schedule(options.time, ask);
  if (!schedule) {
    p.err.write("Fatal error: " + schedule.error() + "\n");
    return kExitFailure;
  }

  const std::string awaited_text = awaited_list(awaited, options.ascii);
  print_plan_summary(p.out, options, schedule.value(), awaited_text);

  // Before anything else, so that whoever set the plan learns while still
  // there whether the system will let it happen.
  const bool waits = schedule.value().duration_seconds != 0 || !awaited.empty();
  const Preflight found = p.system.check_power_action({options.action, options.force, waits});
  if (std::optional<int> status = report_preflight(p, options, found)) {
    return *status;
  }

  if (!waits) {
    flush_and_pause(p, options);
    print_immediate_notice(p.out, options.action, options.ascii);
    return execute(p, options, plan_text(options.action, schedule.value()));
  }

  Result<RunningFlag, std::string> running = p.countdown.install_ctrl_c_watcher();
  if (!running) {
    p.err.write("Error: " + running.error() + "\n");
    return kExitFailure;
  }
  // The log takes names as they are, whatever the console can show.
  const std::string trail_awaited = awaited_list(awaited, false);
  p.trail.record(TrailLevel::notice,
                 scheduled_line(plan_text(options.action, schedule.value()), trail_awaited));
  if (p.steer_trail != nullptr) {
    p.steer_trail->plan(options.action, schedule.value(), trail_awaited);
  }
  // Held from the start of the countdown until the action has returned, or
  // the run ends another way.
  const std::unique_ptr<AwakeHold> awake =
      p.countdown.keep_awake(schedule.value(), options.action, awaited_text);
  HoldNotRepeating hold(*awake, found.unreached);
  const CountdownEnd counted =
      p.countdown.run_countdown(schedule.value(), options.action, options.ascii, options.flush,
                                *running.value(), hold, awaited);
  if (std::optional<int> status = end_without_action(p, options, schedule.value(), counted)) {
    return *status;
  }
  CountdownEnd paused = flush_and_pause_on_time(p, options);
  paused.postponed = counted.postponed;
  // A Ctrl+C during the flush or the pause has already told the user that the
  // operation is cancelled; going ahead with the action would contradict it.
  if (!running.value()->load()) {
    paused.outcome = CountdownOutcome::cancelled;
  }
  if (std::optional<int> status = end_without_action(p, options, schedule.value(), paused)) {
    return *status;
  }
  // A Ctrl+C that came after the look at the flag above has cancelled the
  // run just the same; from here on one can no longer stop the action.
  if (!p.countdown.begin_action()) {
    return kExitSuccess;
  }
  // No minutes to count after the processes: the action comes as it would
  // have at once.
  if (schedule.value().duration_seconds == 0) {
    print_immediate_notice(p.out, options.action, options.ascii);
  } else {
    announce_times_up(p.out, options.action, options.ascii);
  }
  return execute(p, options, plan_text(options.action, schedule.value(), counted.postponed));
}

}  // namespace nocto
