#pragma once

// The countdown loop: the line's message, the end instant, and the run from
// the first frame to the erased line.

#include "countdown/awaited_processes.hpp"
#include "countdown/countdown_status.hpp"
#include "countdown/keep_awake.hpp"
#include "countdown/progress_line.hpp"
#include "countdown/steer_events.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/endpoint/endpoint.hpp"
#include "os/process/process_watch.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/cursor.hpp"
#include "os/terminal/output.hpp"
#include "os/time/monotonic_clock.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace nocto {

// What a countdown reaches outside itself.
struct CountdownConsole {
  OutputStream& out;
  OutputStream& err;
  MonotonicClock& clock;
  ConsoleApi& terminal;
  ConsoleCursor& cursor;
  StandardErrorColour& colour;
  // Told where the countdown is: the title, the progress and the notice.
  CountdownStatus& status;
};

// The processes a countdown waits for before its time runs.
struct AwaitedWait {
  ProcessWatch& watch;
  // Those still running; each is let go once it has ended.
  HeldProcesses& processes;
  // Raised by Ctrl+C, so that a wait with no line to redraw wakes for it;
  // may be null.
  WakeSignal* wake = nullptr;
};

// What a countdown needs to be steered from other processes: the endpoint
// it listens on and waits with, what it reports of itself, and who is told
// of the changes.
struct CountdownSteering {
  CountdownEndpoint& endpoint;
  PowerAction action = PowerAction::lock;
  bool flush = false;
  SteerEvents* events = nullptr;
};

// How a countdown ended.
enum class CountdownOutcome {
  // Ran out with running still set.
  completed,
  // running was found cleared, or a request over the endpoint cancelled it.
  cancelled,
  // The end came while the machine was asleep: acting now, when it has just
  // woken up, would take its user by surprise.
  missed,
  // The end came while Nocto could not run, for longer than any busy machine
  // would hold it up, and no sleep explains it: a standby that the awake
  // clock counted, a paused virtual machine. Just as much a surprise.
  late,
  // The monotonic clock could not be read or waited on.
  failed,
};

struct CountdownEnd {
  CountdownEnd() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): ends are written {outcome, error}.
  CountdownEnd(CountdownOutcome how, std::string what = {})
      : outcome(how), error(std::move(what)) {}

  CountdownOutcome outcome = CountdownOutcome::completed;
  // For failed: what went wrong.
  std::string error;
  // For cancelled: who called it off.
  Steerer cancelled_by;
  // How much later than first set the end came to be.
  std::chrono::seconds postponed{0};
};

// The pace of the countdown: one step, and two redraws, every 500 ms from
// its start.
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

// The end instant of a countdown that starts at start: where the wall clock
// reads the target for a clock time, duration_seconds after start for
// minutes.
std::chrono::nanoseconds countdown_end(const Schedule& schedule, std::chrono::nanoseconds start);

// What the idle inhibitor is told the countdown is for: "Counting down to
// shutdown at 14:30:00", or "... in 90 minutes"; after processes (awaited
// not empty), "Waiting for ffmpeg (4242) to end, then counting down to
// shutdown in 5 minutes", or "..., then shutdown" for no minutes.
std::string idle_hold_reason(const Schedule& schedule, PowerAction action,
                             std::string_view awaited = {});

// How long the countdown gives the idle hold to answer before its first
// frame, so that a failure is told above the line rather than after it: a
// bus answers in a few milliseconds, and one that does not is not waited for
// longer. The end instant does not move for it.
inline constexpr std::chrono::milliseconds kHoldHeadStart{250};

// Both clocks, read together: total counts time asleep, awake does not.
struct ClockReading {
  std::chrono::nanoseconds total{0};
  std::chrono::nanoseconds awake{0};
};

Result<ClockReading, std::string> read_clocks(MonotonicClock& clock);

// A stretch asleep no longer than this is not counted: the two clocks are
// not read at the same instant and tick at different rates, and a suspend
// this short takes nobody by surprise.
inline constexpr std::chrono::seconds kSleepTolerance{2};

// How much later than its instant a step may run before the countdown takes
// it that Nocto was stopped rather than slow: far beyond what a loaded
// machine does to a thread that waits, short enough that nobody who set a
// time would still expect the action.
inline constexpr std::chrono::seconds kLateTolerance{5};

// Whether the machine slept through the end instant between two readings.
// Where in between the sleep fell is not known; it is taken to have begun
// right after the earlier reading, so that a sleep that may have ended before
// the end instant does not count.
bool slept_through_end(const ClockReading& before, const ClockReading& after,
                       std::chrono::nanoseconds end);

// Whether a wait that was due at due, and ran from before to after, was
// missed: the machine asleep for longer than kSleepTolerance in between, or
// after more than kLateTolerance past due. completed when it was neither.
CountdownOutcome judge_wait(const ClockReading& before, const ClockReading& after,
                            std::chrono::nanoseconds due);

// Counts the schedule down on the countdown line with the cursor hidden,
// until the monotonic clock reaches the end instant or running is found
// cleared; never before the end instant. In every case the line has been
// erased and the cursor shown again on return, and the status has been
// begun, updated at every step and ended. A failure of hold (if given) is
// shown as a warning before the first frame, or after the line is erased
// when it took longer than kHoldHeadStart to become known.
//
// With awaited processes, the time runs only once they have all ended: until
// then the line shows what is awaited and for how long, and the status is
// told so. A minute count then runs from their end; a clock time keeps its
// instant, and is due at once if that has passed.
//
// With steering, the countdown listens on its endpoint from before its
// first line until it returns, answers what comes in between its steps,
// while it waits for processes as well as once its time runs, and waits on
// the endpoint, which also watches the awaited processes: every 500 ms while
// the line is drawn, and otherwise only until what is next due (the notice,
// the end), a request, a wake-up or, while waiting, the end of a process,
// with no time limit at all while the processes run. A postponement while
// they run lengthens a minute count and moves a clock time's instant (from
// now on, when it has passed). Without steering, it sleeps on the clock from
// step to step.
//
// An answer from the last-minute notice (the status's take_answer, read at
// every step) cancels the countdown or postpones it by kNoticePostpone, the
// same way a request over the endpoint does.
CountdownEnd run_countdown(CountdownConsole& console, const Schedule& schedule, bool ascii,
                           const std::atomic<bool>& running, AwakeHold* hold = nullptr,
                           AwaitedWait* awaited = nullptr, CountdownSteering* steering = nullptr);

// The time of day by seconds later, round the clock; a leap second counts
// as second 59.
ClockTime clock_time_after(const ClockTime& time, std::uint64_t seconds);

// What the countdown's console shows when it is postponed: "Postponed by 10
// minutes by alice (pid 4321)." (or "from the desktop notice") with ": now at
// 14:40:00" before the full stop when there is a time of day.
std::string postponed_message(std::uint64_t seconds, const Steerer& by,
                              const std::optional<ClockTime>& target);
// The same for a cancel: "\n\nOperation cancelled by alice (pid 4321).\n".
std::string cancelled_message(const Steerer& by);

}  // namespace nocto
