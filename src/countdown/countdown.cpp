#include "countdown/countdown.hpp"

#include "base/outside_text.hpp"
#include "base/text.hpp"
#include "domain/steer_protocol.hpp"
#include "os/terminal/terminal_size.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace nocto {

namespace {

constexpr std::string_view kTimerEmoji = "\u23F1\uFE0F";

// The status begun for the countdown and ended however the countdown is
// left, so that the window's title and the progress never outlive it.
class StatusShown {
 public:
  explicit StatusShown(CountdownStatus& status) : status_(status) {}
  ~StatusShown() { end(); }
  StatusShown(const StatusShown&) = delete;
  StatusShown& operator=(const StatusShown&) = delete;

  CountdownStatus& operator*() { return status_; }
  CountdownStatus* operator->() { return &status_; }

  void end() {
    if (!std::exchange(ended_, true)) {
      status_.end();
    }
  }

 private:
  CountdownStatus& status_;
  bool ended_ = false;
};

// How the wait for processes ended: stopped on a cleared flag, failed, or
// with every process ended at the reading last.
struct WaitPhase {
  bool stopped = false;
  CountdownEnd result;
  ClockReading last;
};

// The processes waited for, as a wait takes them.
std::vector<HeldProcess*> held_pointers(const HeldProcesses& processes) {
  std::vector<HeldProcess*> pointers;
  pointers.reserve(processes.size());
  for (const std::unique_ptr<HeldProcess>& process : processes) {
    pointers.push_back(process.get());
  }
  return pointers;
}

}  // namespace

[[gnu::hot]] void append_countdown_message(std::string& out, std::uint64_t seconds_left,
                                           const std::optional<ClockTime>& target, bool ascii) {
  out += ascii ? std::string_view() : kTimerEmoji;
  out += "  ";
  append_decimal(out, seconds_left / 60);
  out += ':';
  append_two_digits(out, seconds_left % 60);
  if (target) {
    out += " until ";
    append_clock_time(out, *target);
    out += "  ";
  } else {
    out += " remaining  ";
  }
}

std::string countdown_message(std::uint64_t seconds_left, const std::optional<ClockTime>& target,
                              bool ascii) {
  std::string message;
  append_countdown_message(message, seconds_left, target, ascii);
  return message;
}

std::chrono::nanoseconds countdown_deadline(std::chrono::nanoseconds start, std::uint64_t seconds) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  const std::int64_t from = start.count() > 0 ? start.count() : 0;
  const std::uint64_t room_seconds = static_cast<std::uint64_t>((kMax - from) / kNanosPerSecond);
  if (seconds > room_seconds) {
    return std::chrono::nanoseconds(kMax);
  }
  return start + std::chrono::nanoseconds(static_cast<std::int64_t>(seconds) * kNanosPerSecond);
}

std::chrono::nanoseconds countdown_end(const Schedule& schedule, std::chrono::nanoseconds start) {
  if (schedule.wall_clock_wait) {
    // Both are readings of a clock that started at boot and a wait of at
    // most a few days: the sum cannot overflow.
    return schedule.wall_clock_wait->from + schedule.wall_clock_wait->length;
  }
  return countdown_deadline(start, schedule.duration_seconds);
}

std::string idle_hold_reason(const Schedule& schedule, PowerAction action,
                             std::string_view awaited) {
  std::string why;
  if (!awaited.empty()) {
    why = "Waiting for " + std::string(awaited) + " to end, then ";
    if (!schedule.target_time && schedule.duration_seconds == 0) {
      return why + std::string(keyword(action));
    }
    why += "counting down to ";
  } else {
    why = "Counting down to ";
  }
  why += keyword(action);
  if (schedule.target_time) {
    return why + " at " + format_clock_time(*schedule.target_time);
  }
  return why + " in " + minutes_text(schedule.duration_minutes());
}

[[gnu::hot]] Result<ClockReading, std::string> read_clocks(MonotonicClock& clock) {
  Result<std::chrono::nanoseconds, std::string> total = clock.read();
  if (!total) {
    return make_err(std::move(total).error());
  }
  Result<std::chrono::nanoseconds, std::string> awake = clock.read_awake();
  if (!awake) {
    return make_err(std::move(awake).error());
  }
  return ClockReading{total.value(), awake.value()};
}

namespace {

std::chrono::nanoseconds time_asleep(const ClockReading& before, const ClockReading& after) {
  return (after.total - before.total) - (after.awake - before.awake);
}

}  // namespace

[[gnu::hot]] bool slept_through_end(const ClockReading& before, const ClockReading& after,
                                    std::chrono::nanoseconds end) {
  const std::chrono::nanoseconds asleep = time_asleep(before, after);
  if (asleep <= kSleepTolerance) {
    return false;
  }
  // Were the sleep the first thing after the earlier reading, the machine
  // woke at before + asleep at the earliest.
  return before.total + asleep > end;
}

CountdownOutcome judge_wait(const ClockReading& before, const ClockReading& after,
                            std::chrono::nanoseconds due) {
  if (time_asleep(before, after) > kSleepTolerance) {
    return CountdownOutcome::missed;
  }
  if (after.total - due > kLateTolerance) {
    return CountdownOutcome::late;
  }
  return CountdownOutcome::completed;
}

namespace {

// The endpoint, listened on for the length of the countdown.
class Listening {
 public:
  explicit Listening(CountdownSteering* steering) : steering_(steering) {}
  ~Listening() {
    if (steering_ != nullptr) {
      steering_->endpoint.close();
    }
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  CountdownSteering* steering_;
};

// "by alice (pid 4321)", or where else the change came from.
std::string describe_steerer(const Steerer& by) {
  switch (by.via) {
    case Steerer::Via::notice:
      return "from the desktop notice";
    case Steerer::Via::console:
      return "with Ctrl+C";
    case Steerer::Via::endpoint:
      break;
  }
  return "by " + terminal_safe(by.user) + " (pid " + std::to_string(by.pid) + ")";
}

// Where the countdown stands while it runs, for what a request may change.
struct Standing {
  // The end instant: fixed from the start for a clock time, from the end of
  // the wait for processes for a minute count.
  std::chrono::nanoseconds end{0};
  std::uint64_t duration = 0;
  std::optional<ClockTime> target;
  // A clock time's end, set before any wait for processes.
  bool fixed_end = false;
  // While the countdown waits for processes, those still running; null once
  // its time runs.
  const HeldProcesses* awaited = nullptr;
  // A request over the endpoint, or the notice, cancelled it, and who.
  bool cancelled = false;
  Steerer cancelled_by;
  // How much later than first set the end has come to be.
  std::chrono::seconds postponed{0};
};

}  // namespace

ClockTime clock_time_after(const ClockTime& time, std::uint64_t seconds) {
  const std::uint64_t of_day = (std::uint64_t{time.hour} * 3600 + std::uint64_t{time.minute} * 60 +
                                time.second + seconds % 86400) %
                               86400;
  ClockTime later;
  later.hour = static_cast<std::uint8_t>(of_day / 3600);
  later.minute = static_cast<std::uint8_t>(of_day / 60 % 60);
  later.second = static_cast<std::uint8_t>(of_day % 60);
  return later;
}

std::string postponed_message(std::uint64_t seconds, const Steerer& by,
                              const std::optional<ClockTime>& target) {
  std::string text = "Postponed by ";
  if (seconds % 60 == 0) {
    text += minutes_text(seconds / 60);
  } else {
    text += std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  text += " " + describe_steerer(by);
  if (target) {
    text += ": now at " + format_clock_time(*target);
  }
  return text + ".\n";
}

std::string cancelled_message(const Steerer& by) {
  return "\n\nOperation cancelled " + describe_steerer(by) + ".\n";
}

namespace {

CountdownReport report_of(const CountdownSteering& steering, const Standing& standing,
                          std::chrono::nanoseconds now) {
  CountdownReport report;
  report.pid = steering.endpoint.own_pid();
  report.action = steering.action;
  report.flush = steering.flush;
  // While the processes run, a minute count has all its time still to come.
  const std::chrono::nanoseconds left =
      standing.awaited != nullptr && !standing.fixed_end
          ? countdown_deadline(std::chrono::nanoseconds(0), standing.duration)
          : std::max(standing.end - now, std::chrono::nanoseconds(0));
  report.left_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
  report.target = standing.target;
  report.user = steering.endpoint.own_user();
  if (standing.awaited != nullptr) {
    const HeldProcesses& awaited = *standing.awaited;
    report.awaited_count =
        static_cast<std::uint32_t>(std::min<std::size_t>(awaited.size(), 0xFFFFFFFFU));
    for (std::size_t i = 0; i < awaited.size() && i < kMaxSteerAwaited; ++i) {
      report.awaited.push_back(
          {static_cast<std::uint32_t>(awaited[i]->id()), std::string(awaited[i]->name())});
    }
  }
  return report;
}

// Moves the end later by seconds at least, and returns by how much. While
// the processes run, a minute count only grows, its end not yet set; a clock
// time that has passed meanwhile moves from now on, so that a postponement
// never leaves the action due the moment they end.
std::uint64_t postpone_end(Standing& standing, std::uint64_t seconds,
                           std::chrono::nanoseconds now) {
  std::uint64_t shift = seconds;
  const bool waiting = standing.awaited != nullptr;
  if (waiting && standing.fixed_end && now > standing.end) {
    shift += static_cast<std::uint64_t>(
        std::chrono::ceil<std::chrono::seconds>(now - standing.end).count());
  }
  if (!waiting || standing.fixed_end) {
    standing.end = countdown_deadline(standing.end, shift);
  }
  standing.duration += shift;
  if (standing.target) {
    standing.target = clock_time_after(*standing.target, shift);
  }
  return shift;
}

// The two changes that may come from outside the loop, whoever asked: the
// endpoint's caller or the notice's button.
void cancel_for(CountdownConsole& console, SteerEvents* events, const Steerer& by,
                Standing& standing) {
  standing.cancelled = true;
  standing.cancelled_by = by;
  (void)console.out.write(cancelled_message(by));
  if (events != nullptr) {
    events->cancelled(by);
  }
}

void postpone_for(CountdownConsole& console, SteerEvents* events, const Steerer& by,
                  std::chrono::seconds length, Standing& standing, ProgressLine& bar) {
  const auto seconds = static_cast<std::uint64_t>(length.count());
  const std::uint64_t shift = postpone_end(standing, seconds, console.clock.now());
  standing.postponed += std::chrono::seconds(shift);
  bar.set_length(standing.duration);
  console.status.postpone(std::chrono::seconds(shift), standing.target);
  bar.erase_for_message();
  (void)console.out.write(postponed_message(seconds, by, standing.target));
  if (events != nullptr) {
    events->postponed(by, length);
  }
}

// Answers one request that came in over the endpoint, and makes the change
// it asks for. Not on the path of a step: a request is rare.
void answer_request(CountdownConsole& console, CountdownSteering& steering,
                    const EndpointRequest& request, Standing& standing, ProgressLine& bar) {
  SteerReply reply;
  const Steerer by{Steerer::Via::endpoint, request.peer.pid, request.peer.user};
  const std::optional<SteerRequest> asked =
      request.complete ? parse_steer_request(request.bytes) : std::nullopt;
  if (!asked) {
    reply.answer = SteerAnswer::bad_request;
  } else if (!request.peer.trusted) {
    reply.answer = SteerAnswer::refused;
    if (steering.events != nullptr) {
      steering.events->refused(by);
    }
  } else {
    switch (asked->verb) {
      case SteerVerb::status:
        break;
      case SteerVerb::cancel:
        cancel_for(console, steering.events, by, standing);
        break;
      case SteerVerb::postpone:
        postpone_for(console, steering.events, by, std::chrono::seconds(asked->postpone_seconds),
                     standing, bar);
        break;
    }
    reply.report = report_of(steering, standing, console.clock.now());
  }
  steering.endpoint.answer(format_steer_reply(reply));
}

// Waits until every awaited process has ended, running is found cleared or
// a request cancels the countdown. With a line to show, the line says what
// is awaited and for how long, and the wait wakes at every step to redraw
// it; without one, it sleeps until a process ends, a request comes in or
// Ctrl+C wakes it. With steering the one wait is the endpoint's, which
// answers requests as they come; without, the process watch's.
WaitPhase wait_for_processes(CountdownConsole& console, ProgressLine& bar, AwaitedWait& awaited,
                             bool ascii, const std::atomic<bool>& running, bool line_shown,
                             const ClockReading& first, CountdownSteering* steering,
                             Standing& standing) {
  WaitPhase phase{false, {}, first};
  const std::chrono::nanoseconds start = first.total;
  std::vector<HeldProcess*> pointers = held_pointers(awaited.processes);
  std::string list = awaited_list(awaited.processes, ascii);
  console.status.waiting(list);
  standing.awaited = &awaited.processes;
  std::string message;
  EndpointRequest request;
  std::vector<std::size_t> ended;
  for (;;) {
    if (!running.load(std::memory_order_seq_cst) || standing.cancelled) {
      phase.stopped = true;
      return phase;
    }
    Result<ClockReading, std::string> reading = read_clocks(console.clock);
    if (!reading) {
      phase.result = {CountdownOutcome::failed, std::move(reading).error()};
      return phase;
    }
    phase.last = reading.value();
    const std::chrono::nanoseconds now = std::max(phase.last.total, start);
    // The next step, when there is a line to redraw.
    std::optional<std::chrono::nanoseconds> step;
    if (line_shown) {
      const TerminalSize size = terminal_size(console.terminal);
      const auto waited = static_cast<std::uint64_t>((now - start) / std::chrono::seconds(1));
      message.clear();
      // The spinner and the space after it take two columns.
      append_waiting_message(message, list, pointers.size(), waited, ascii,
                             size.width > 2 ? size.width - 2 : 0);
      bar.set_waiting(message);
      const std::int64_t steps_done = (now - start) / kCountdownStep;
      step = start + (steps_done + 1) * kCountdownStep;
    }
    ended.clear();
    if (steering != nullptr) {
      Result<WaitEnd, std::string> woke =
          steering->endpoint.wait_until(step.value_or(kNoDeadline), request, pointers, ended);
      if (!woke) {
        phase.result = {CountdownOutcome::failed, std::move(woke).error()};
        return phase;
      }
      if (woke.value() == WaitEnd::request) {
        answer_request(console, *steering, request, standing, bar);
        continue;
      }
    } else {
      std::optional<std::chrono::nanoseconds> timeout;
      if (step) {
        timeout = *step - now;
      } else if (awaited.wake == nullptr) {
        // Nothing would wake the wait for Ctrl+C: look at the flag each step.
        timeout = kCountdownStep;
      }
      Result<ProcessWaitEnd, std::string> woke =
          awaited.watch.wait(pointers, awaited.wake, timeout);
      if (!woke) {
        phase.result = {CountdownOutcome::failed, std::move(woke).error()};
        return phase;
      }
      ended = std::move(woke).value().ended;
    }
    if (ended.empty()) {
      continue;
    }
    // Let go from the last, so that the positions before stay valid.
    std::sort(ended.begin(), ended.end());
    for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
      awaited.processes.erase(awaited.processes.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    if (awaited.processes.empty()) {
      break;
    }
    pointers = held_pointers(awaited.processes);
    list = awaited_list(awaited.processes, ascii);
    console.status.waiting(list);
  }
  // The time runs from here.
  Result<ClockReading, std::string> ended_at = read_clocks(console.clock);
  if (!ended_at) {
    phase.result = {CountdownOutcome::failed, std::move(ended_at).error()};
    return phase;
  }
  phase.last = ended_at.value();
  return phase;
}

}  // namespace

[[gnu::hot]] CountdownEnd run_countdown(CountdownConsole& console, const Schedule& schedule,
                                        bool ascii, const std::atomic<bool>& running,
                                        AwakeHold* hold, AwaitedWait* awaited,
                                        CountdownSteering* steering) {
  Result<ClockReading, std::string> first = read_clocks(console.clock);
  if (!first) {
    return {CountdownOutcome::failed, std::move(first).error()};
  }
  std::chrono::nanoseconds start = first.value().total;
  Standing standing;
  standing.duration = schedule.duration_seconds;
  standing.target = schedule.target_time;
  standing.fixed_end = schedule.wall_clock_wait.has_value();
  if (standing.fixed_end) {
    standing.end = countdown_end(schedule, start);
  }

  ProgressLine bar(standing.duration,
                   ProgressChars::parse(ascii ? kAsciiProgressChars : kBlockProgressChars).value(),
                   ascii ? SpinnerFrames(kAsciiSpinnerFrames) : SpinnerFrames(kSpinnerFrames),
                   console.terminal, console.err, console.clock, console.colour);

  // Listening before the prompt, so that whoever sees the prompt can reach
  // the countdown.
  const Listening listening(steering);
  std::optional<std::string> not_listening;
  if (steering != nullptr) {
    if (Status<std::string> opened = steering->endpoint.open(kMaxSteerRequest); !opened) {
      not_listening = opened.error();
    }
  }
  (void)console.out.write("Press Ctrl+C to cancel...\n\n");
  if (not_listening) {
    (void)console.err.write(
        "Warning: Other processes cannot reach this countdown: " + *not_listening + "\n");
  }
  const auto warn_if_not_held = [&console, hold](std::chrono::nanoseconds wait) {
    if (hold == nullptr) {
      return;
    }
    if (std::optional<std::string> failure = hold->take_failure(wait)) {
      (void)console.err.write("Warning: Could not keep the system awake: " + *failure + "\n");
    }
  };
  warn_if_not_held(kHoldHeadStart);
  // The cursor is that of the screen the line is drawn on; with no line (no
  // terminal, as under a scheduler) it is left alone.
  const bool line_shown = terminal_flags(console.terminal, StdHandle::error).terminal;
  if (line_shown) {
    if (Status<std::string> hidden = set_cursor_visible(console.cursor, false); !hidden) {
      (void)console.err.write("Warning: Could not hide cursor: " + hidden.error() + "\n");
    }
  }

  StatusShown status(console.status);
  // Built again at every step, in the same room.
  std::string message;
  ClockReading last = first.value();
  CountdownEnd result;
  // Whether the loop ended on a cleared flag; the flag itself is read again
  // only once the line is blanked.
  bool stopped = false;
  if (awaited != nullptr && !awaited->processes.empty()) {
    WaitPhase waited = wait_for_processes(console, bar, *awaited, ascii, running, line_shown, last,
                                          steering, standing);
    standing.awaited = nullptr;
    stopped = waited.stopped;
    result = std::move(waited.result);
    last = waited.last;
    if (stopped && !standing.cancelled && steering != nullptr && steering->events != nullptr) {
      steering->events->cancelled(Steerer{Steerer::Via::console, 0, {}});
    }
    // A minute count runs from the end of the processes; a clock time's
    // instant stays where it was, and one already past is due at once.
    start = last.total;
    if (!stopped && result.outcome == CountdownOutcome::completed && steering != nullptr &&
        steering->events != nullptr) {
      steering->events->processes_ended();
    }
  }
  // Fixed here, and moved only by a postponement: where the steps fall, how
  // long they take and what the wall clock does meanwhile change nothing
  // about it.
  standing.end = std::max(
      standing.fixed_end ? standing.end : countdown_deadline(start, standing.duration), start);
  const bool counting = !stopped && result.outcome == CountdownOutcome::completed;
  if (counting) {
    status->begin(standing.end - start);
  }
  EndpointRequest request;
  // Stays empty: no process is awaited any more.
  std::vector<std::size_t> ended;
  SteerEvents* const events = steering != nullptr ? steering->events : nullptr;
  while (counting) {
    if (!running.load(std::memory_order_seq_cst) || standing.cancelled) {
      stopped = true;
      if (!standing.cancelled && events != nullptr) {
        events->cancelled(Steerer{Steerer::Via::console, 0, {}});
      }
      break;
    }
    Result<ClockReading, std::string> reading = read_clocks(console.clock);
    if (!reading) {
      result = {CountdownOutcome::failed, std::move(reading).error()};
      break;
    }
    const std::chrono::nanoseconds end = standing.end;
    // Only the step that finds the end reached looks at this: a sleep that
    // ended before the end instant changes nothing.
    const bool slept_through = slept_through_end(last, reading.value(), end);
    last = reading.value();
    // The monotonic clock never goes back; holding now at start keeps the
    // position within the bar even if a clock did.
    const std::chrono::nanoseconds now = std::max(last.total, start);
    if (now >= end) {
      console.status.update(std::chrono::nanoseconds::zero());
      if (slept_through) {
        result.outcome = CountdownOutcome::missed;
      } else if (now - end > kLateTolerance) {
        result.outcome = CountdownOutcome::late;
      }
      break;
    }
    if (const NoticeAnswer answer = console.status.take_answer(); answer != NoticeAnswer::none) {
      const Steerer by{Steerer::Via::notice, 0, {}};
      if (answer == NoticeAnswer::cancel) {
        cancel_for(console, events, by, standing);
        continue;
      }
      postpone_for(console, events, by, std::chrono::seconds(kNoticePostpone), standing, bar);
      // The step is drawn against the new end.
      continue;
    }
    const std::uint64_t duration = standing.duration;
    const std::chrono::nanoseconds left = end - now;
    // Whole seconds left, recomputed at every step so that the pauses and
    // the drawing do not add up. In the last fraction of a second the line
    // shows 0:00 with the bar full.
    const auto seconds_left = static_cast<std::uint64_t>(left / std::chrono::seconds(1));
    bar.set_position(duration - std::min(seconds_left, duration));
    message.clear();
    append_countdown_message(message, seconds_left, standing.target, ascii);
    bar.set_message(message);
    console.status.update(left);
    // The next step instant after now, counted from the start, so that slow
    // steps are skipped rather than pushed back; the last wait is cut to
    // end exactly at the end instant. With no line to draw, the next step is
    // what comes due next.
    std::chrono::nanoseconds wake_at = end;
    if (line_shown) {
      const std::int64_t steps_done = (now - start) / kCountdownStep;
      wake_at = std::min(start + (steps_done + 1) * kCountdownStep, end);
    } else if (const std::optional<std::chrono::nanoseconds> due = console.status.due_before_end();
               due && left > *due) {
      wake_at = end - *due;
    }
    if (steering == nullptr) {
      if (Status<std::string> waited = console.clock.sleep_until(wake_at); !waited) {
        result = {CountdownOutcome::failed, std::move(waited).error()};
        break;
      }
      continue;
    }
    Result<WaitEnd, std::string> waited =
        steering->endpoint.wait_until(wake_at, request, {}, ended);
    if (!waited) {
      result = {CountdownOutcome::failed, std::move(waited).error()};
      break;
    }
    if (waited.value() == WaitEnd::request) {
      answer_request(console, *steering, request, standing, bar);
    }
  }

  // Put back before the line is cleared: the cursor is shown again last.
  status.end();
  // A cancel has written its message by now, below the line when standard
  // output shows on the same screen: a line that wrapped onto several rows
  // would otherwise be cleared upwards from the message's last row, over the
  // message itself. When standard output goes elsewhere (a file, or another
  // terminal) the cursor is still on the line, and all of it is cleared.
  if (stopped && console.terminal.same_screen(StdHandle::output, StdHandle::error)) {
    bar.leave_frame_above();
  }
  bar.finish_and_clear();
  warn_if_not_held(std::chrono::nanoseconds::zero());
  if (line_shown) {
    if (Status<std::string> shown = set_cursor_visible(console.cursor, true); !shown) {
      (void)console.err.write("Warning: Could not restore cursor: " + shown.error() + "\n");
    }
  }
  result.postponed = standing.postponed;
  if (result.outcome == CountdownOutcome::failed) {
    return result;
  }
  if (!running.load(std::memory_order_seq_cst)) {
    result.outcome = CountdownOutcome::cancelled;
    result.cancelled_by = Steerer{};
  } else if (standing.cancelled) {
    result.outcome = CountdownOutcome::cancelled;
    result.cancelled_by = standing.cancelled_by;
  }
  return result;
}

}  // namespace nocto
