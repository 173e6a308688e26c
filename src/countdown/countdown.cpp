#include "countdown/countdown.hpp"

#include <limits>
#include <utility>

#include "base/text.hpp"

namespace nocto {

namespace {

constexpr std::string_view kTimerEmoji = "\u23F1\uFE0F";

// Idle sleep held off from take until release, or until this goes away,
// whichever way the countdown is left.
class IdleHold {
 public:
  explicit IdleHold(IdleInhibitor& inhibitor) : inhibitor_(inhibitor) {}
  ~IdleHold() { release(); }
  IdleHold(const IdleHold&) = delete;
  IdleHold& operator=(const IdleHold&) = delete;

  Status<std::string> take(const std::string& why) {
    taken_ = true;
    return inhibitor_.hold(why);
  }
  void release() {
    if (std::exchange(taken_, false)) {
      inhibitor_.release();
    }
  }

 private:
  IdleInhibitor& inhibitor_;
  bool taken_ = false;
};

// The status begun for the countdown and ended however the countdown is
// left, so that the window's title and the progress never outlive it.
class StatusShown {
 public:
  StatusShown(CountdownStatus& status, std::chrono::nanoseconds total) : status_(status) {
    status_.begin(total);
  }
  ~StatusShown() { end(); }
  StatusShown(const StatusShown&) = delete;
  StatusShown& operator=(const StatusShown&) = delete;

  void end() {
    if (!std::exchange(ended_, true)) {
      status_.end();
    }
  }

 private:
  CountdownStatus& status_;
  bool ended_ = false;
};

}  // namespace

void append_countdown_message(std::string& out, std::uint64_t seconds_left,
                              const std::optional<ClockTime>& target, bool ascii) {
  out += ascii ? std::string_view() : kTimerEmoji;
  out += "  ";
  out += std::to_string(seconds_left / 60);
  out += ':';
  out += two_digits(seconds_left % 60);
  if (target) {
    out += " until ";
    out += format_clock_time(*target);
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

std::string idle_hold_reason(const Schedule& schedule, PowerAction action) {
  std::string why = "Counting down to " + std::string(keyword(action));
  if (schedule.target_time) {
    return why + " at " + format_clock_time(*schedule.target_time);
  }
  return why + " in " + minutes_text(schedule.duration_minutes());
}

ClockReading read_clocks(MonotonicClock& clock) {
  ClockReading reading;
  reading.total = clock.now();
  reading.awake = clock.awake_now();
  return reading;
}

bool slept_through_end(const ClockReading& before, const ClockReading& after,
                       std::chrono::nanoseconds end) {
  const std::chrono::nanoseconds asleep =
      (after.total - before.total) - (after.awake - before.awake);
  if (asleep <= kSleepTolerance) {
    return false;
  }
  // Were the sleep the first thing after the earlier reading, the machine
  // woke at before + asleep at the earliest.
  return before.total + asleep > end;
}

CountdownOutcome run_countdown(CountdownConsole& console, const Schedule& schedule,
                               PowerAction action, bool ascii, const std::atomic<bool>& running) {
  // Declared first, so that the input mode is put back last, however the
  // countdown ends.
  const QuickEditPause quick_edit(console.terminal);
  const std::uint64_t duration = schedule.duration_seconds;
  const ClockReading first = read_clocks(console.clock);
  const std::chrono::nanoseconds start = first.total;

  ProgressLine bar(duration,
                   ProgressChars::parse(ascii ? kAsciiProgressChars : kBlockProgressChars).value(),
                   ascii ? SpinnerFrames(kAsciiSpinnerFrames) : SpinnerFrames(kSpinnerFrames),
                   console.terminal, console.err, console.clock, console.colour);

  (void)console.out.write("Press Ctrl+C to cancel...\n\n");
  // The countdown keeps its promise only if the machine is awake at the end.
  IdleHold idle_hold(console.inhibitor);
  if (Status<std::string> held = idle_hold.take(idle_hold_reason(schedule, action)); !held) {
    (void)console.err.write("Warning: Could not keep the system awake: " + held.error() + "\n");
  }
  // The cursor is that of the screen the line is drawn on; with no line (no
  // terminal, as under a scheduler) it is left alone.
  const bool line_shown = terminal_flags(console.terminal, StdHandle::error).terminal;
  if (line_shown) {
    if (Status<std::string> hidden = set_cursor_visible(console.cursor, false); !hidden) {
      (void)console.err.write("Warning: Could not hide cursor: " + hidden.error() + "\n");
    }
  }

  const std::chrono::nanoseconds end = countdown_deadline(start, duration);
  StatusShown status(console.status, end - start);
  // Built again at every step, in the same room.
  std::string message;
  ClockReading last = first;
  bool missed = false;
  // Whether the loop ended on a cleared flag; the flag itself is read again
  // only once the line is blanked.
  bool stopped = false;
  for (;;) {
    if (!running.load(std::memory_order_seq_cst)) {
      stopped = true;
      break;
    }
    const ClockReading reading = read_clocks(console.clock);
    // Only the step that finds the end reached looks at this: a sleep that
    // ended before the end instant changes nothing.
    const bool slept_through = slept_through_end(last, reading, end);
    last = reading;
    // The monotonic clock never goes back; holding now at start keeps the
    // position within the bar even if a clock did.
    const std::chrono::nanoseconds now = std::max(reading.total, start);
    console.status.update(now >= end ? std::chrono::nanoseconds(0) : end - now);
    if (now >= end) {
      missed = slept_through;
      break;
    }
    // Whole seconds left, recomputed at every step so that the pauses and
    // the drawing do not add up; the loop ends once less than one is left.
    const auto seconds_left = static_cast<std::uint64_t>((end - now) / std::chrono::seconds(1));
    if (seconds_left == 0) {
      missed = slept_through;
      break;
    }
    bar.set_position(duration - std::min(seconds_left, duration));
    message.clear();
    append_countdown_message(message, seconds_left, schedule.target_time, ascii);
    bar.set_message(message);
    console.clock.sleep_for(kCountdownStep);
  }

  idle_hold.release();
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
  if (line_shown) {
    if (Status<std::string> shown = set_cursor_visible(console.cursor, true); !shown) {
      (void)console.err.write("Warning: Could not restore cursor: " + shown.error() + "\n");
    }
  }
  if (!running.load(std::memory_order_seq_cst)) {
    return CountdownOutcome::cancelled;
  }
  return missed ? CountdownOutcome::missed : CountdownOutcome::completed;
}

}  // namespace nocto
