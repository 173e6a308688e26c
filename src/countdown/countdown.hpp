#pragma once

// The countdown loop: the line's message, the deadline, and the run from the
// first frame to the erased line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "countdown/countdown_status.hpp"
#include "countdown/progress_line.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/console_api.hpp"
#include "os/console_modes.hpp"
#include "os/cursor.hpp"
#include "os/idle_inhibitor.hpp"
#include "os/monotonic_clock.hpp"
#include "os/output.hpp"

namespace nocto {

// What a countdown reaches outside itself.
struct CountdownConsole {
  OutputStream& out;
  OutputStream& err;
  MonotonicClock& clock;
  ConsoleApi& terminal;
  ConsoleCursor& cursor;
  StandardErrorColour& colour;
  IdleInhibitor& inhibitor;
  // Told where the countdown is: the title, the progress and the notice.
  CountdownStatus& status;
};

// How a countdown ended.
enum class CountdownOutcome {
  // Ran out with running still set.
  completed,
  // running was found cleared.
  cancelled,
  // The end came while the machine was asleep: acting now, when it has just
  // woken up, would take its user by surprise.
  missed,
};

// The pace of the countdown: one step, and two redraws, every 500 ms.
inline constexpr std::chrono::milliseconds kCountdownStep{500};

// The countdown line's message for seconds left: minutes (not split into
// hours) and two-digit seconds, then " remaining  ", or " until " and the
// target time when there is one.
std::string countdown_message(std::uint64_t seconds_left, const std::optional<ClockTime>& target,
                              bool ascii);
// The same appended to out, which the countdown keeps from step to step.
void append_countdown_message(std::string& out, std::uint64_t seconds_left,
                              const std::optional<ClockTime>& target, bool ascii);

// start + seconds, or the clock's largest value when that cannot be
// represented.
std::chrono::nanoseconds countdown_deadline(std::chrono::nanoseconds start, std::uint64_t seconds);

// What the idle inhibitor is told the countdown is for: "Counting down to
// shutdown at 14:30:00", or "... in 90 minutes".
std::string idle_hold_reason(const Schedule& schedule, PowerAction action);

// Both clocks, read together: total counts time asleep, awake does not.
struct ClockReading {
  std::chrono::nanoseconds total{0};
  std::chrono::nanoseconds awake{0};
};

ClockReading read_clocks(MonotonicClock& clock);

// A stretch asleep no longer than this is not counted: the two clocks are
// not read at the same instant and tick at different rates, and a suspend
// this short takes nobody by surprise.
inline constexpr std::chrono::seconds kSleepTolerance{2};

// Whether the machine slept through the end instant between two readings.
// Where in between the sleep fell is not known; it is taken to have begun
// right after the earlier reading, so that a sleep that may have ended before
// the end instant does not count.
bool slept_through_end(const ClockReading& before, const ClockReading& after,
                       std::chrono::nanoseconds end);

// Counts schedule.duration_seconds (at least 1) down on the countdown line
// with the cursor hidden and idle sleep held off, until less than a whole
// second is left or running is found cleared. Cancelled when running is
// cleared, missed when the end came while the machine was asleep, completed
// otherwise; in every case the line has been erased, the cursor shown again
// and idle sleep allowed again. QuickEdit is off on the input console
// meanwhile (see QuickEditPause), and the input mode is back as it was on
// return.
CountdownOutcome run_countdown(CountdownConsole& console, const Schedule& schedule,
                               PowerAction action, bool ascii, const std::atomic<bool>& running);

}  // namespace nocto
