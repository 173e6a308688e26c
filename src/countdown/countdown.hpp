#pragma once

// The countdown loop: the line's message, the deadline, and the run from the
// first frame to the erased line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "countdown/progress_line.hpp"
#include "domain/time_spec.hpp"
#include "os/console_api.hpp"
#include "os/cursor.hpp"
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
};

// The pace of the countdown: one step, and two redraws, every 500 ms.
inline constexpr std::chrono::milliseconds kCountdownStep{500};

// The countdown line's message for seconds left: minutes (not split into
// hours) and two-digit seconds, then " remaining  ", or " until " and the
// target time when there is one.
std::string countdown_message(std::uint64_t seconds_left, const std::optional<ClockTime>& target,
                              bool ascii);

// start + seconds, or the clock's largest value when that cannot be
// represented.
std::chrono::nanoseconds countdown_deadline(std::chrono::nanoseconds start, std::uint64_t seconds);

// Counts schedule.duration_seconds (at least 1) down on the countdown line
// with the cursor hidden, until less than a whole second is left or running
// is found cleared. Returns true when it ran out with running still set,
// false when cancelled; either way the line has been erased and the cursor
// shown again.
bool run_countdown(CountdownConsole& console, const Schedule& schedule, bool ascii,
                   const std::atomic<bool>& running);

}  // namespace nocto
