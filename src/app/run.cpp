#include "app/run.hpp"

#include <chrono>
#include <variant>

#include "app/summary.hpp"
#include "cli/command_line.hpp"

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

int execute(RunDependencies& p, PowerAction action) {
  Status<std::string> result = p.system.execute_power_action(action);
  if (!result) {
    p.err.write("Error executing power action: " + result.error() + "\n");
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

int run(RunDependencies& p, const std::vector<std::string>& words) {
  print_banner(p.out);

  Result<CliOptions, CommandLineExit> parsed = parse_command_line(words);
  if (!parsed) {
    write_command_line_exit(parsed.error(), p.out, p.err, p.env);
    return parsed.error().exit_status;
  }
  const CliOptions& options = parsed.value();

  Result<Schedule, std::string> schedule = make_schedule(options.time, p.local_clock);
  if (!schedule) {
    p.err.write("Fatal error: " + schedule.error() + "\n");
    return kExitFailure;
  }

  print_plan_summary(p.out, options, schedule.value());

  if (schedule.value().duration_seconds == 0) {
    flush_and_pause(p, options);
    print_immediate_notice(p.out, options.action, options.ascii);
    return execute(p, options.action);
  }

  Result<RunningFlag, std::string> running = p.countdown.install_ctrl_c_watcher();
  if (!running) {
    p.err.write("Error: " + running.error() + "\n");
    return kExitFailure;
  }
  switch (p.countdown.run_countdown(schedule.value(), options.action, options.ascii,
                                    *running.value())) {
    case CountdownOutcome::cancelled:
      return kExitSuccess;
    case CountdownOutcome::missed:
      // The machine slept through the set time and has just woken up: acting
      // now would take whoever woke it by surprise.
      p.err.write("Not executing: the system was asleep at the set time (" +
                  set_time_text(options, schedule.value()) + ")\n");
      return kExitFailure;
    case CountdownOutcome::completed:
      break;
  }
  flush_and_pause(p, options);
  // A Ctrl+C during the flush or the pause has already told the user that the
  // operation is cancelled; going ahead with the action would contradict it.
  if (!running.value()->load()) {
    return kExitSuccess;
  }
  announce_times_up(p.out, options.action, options.ascii);
  return execute(p, options.action);
}

}  // namespace nocto
