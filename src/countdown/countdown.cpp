#include "countdown/countdown.hpp"

#include <limits>

#include "base/text.hpp"

namespace nocto {

namespace {

constexpr std::string_view kTimerEmoji = "\u23F1\uFE0F";

}  // namespace

std::string countdown_message(std::uint64_t seconds_left, const std::optional<ClockTime>& target,
                              bool ascii) {
  std::string message(ascii ? std::string_view() : kTimerEmoji);
  message += "  " + std::to_string(seconds_left / 60) + ":" + two_digits(seconds_left % 60);
  if (target) {
    message += " until " + format_clock_time(*target) + "  ";
  } else {
    message += " remaining  ";
  }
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

bool run_countdown(CountdownConsole& console, const Schedule& schedule, bool ascii,
                   const std::atomic<bool>& running) {
  const std::uint64_t duration = schedule.duration_seconds;
  const std::chrono::nanoseconds start = console.clock.now();

  ProgressLine bar(duration, console.terminal, console.err, console.clock, console.colour);
  bar.set_style(ProgressChars::parse(ascii ? kAsciiProgressChars : kBlockProgressChars).value());

  (void)console.out.write("Press Ctrl+C to cancel...\n\n");
  if (Status<std::string> hidden = set_cursor_visible(console.cursor, false); !hidden) {
    (void)console.err.write("Warning: Could not hide cursor: " + hidden.error() + "\n");
  }

  const std::chrono::nanoseconds end = countdown_deadline(start, duration);
  for (;;) {
    if (!running.load(std::memory_order_seq_cst)) {
      break;
    }
    // The monotonic clock never goes back; holding now at start keeps the
    // position within the bar even if a clock did.
    const std::chrono::nanoseconds now = std::max(console.clock.now(), start);
    if (now >= end) {
      break;
    }
    // Whole seconds left, recomputed at every step so that the pauses and
    // the drawing do not add up; the loop ends once less than one is left.
    const auto seconds_left = static_cast<std::uint64_t>((end - now) / std::chrono::seconds(1));
    if (seconds_left == 0) {
      break;
    }
    bar.set_position(duration - std::min(seconds_left, duration));
    bar.set_message(countdown_message(seconds_left, schedule.target_time, ascii));
    console.clock.sleep_for(kCountdownStep);
  }

  bar.finish_and_clear();
  if (Status<std::string> shown = set_cursor_visible(console.cursor, true); !shown) {
    (void)console.err.write("Warning: Could not restore cursor: " + shown.error() + "\n");
  }
  return running.load(std::memory_order_seq_cst);
}

}  // namespace nocto
