#pragma once

// What the run driver asks of the countdown path, and its console
// implementation.

#include <atomic>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "countdown/cancel.hpp"
#include "countdown/countdown.hpp"
#include "countdown/countdown_status.hpp"
#include "countdown/keep_awake.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/cancel_platform.hpp"
#include "os/console_api.hpp"
#include "os/cursor.hpp"
#include "os/environment.hpp"
#include "os/idle_inhibitor.hpp"
#include "os/monotonic_clock.hpp"
#include "os/output.hpp"

namespace nocto {

// What the run driver needs of the countdown path: the Ctrl+C machinery and
// the countdown itself.
class CountdownService {
 public:
  virtual ~CountdownService() = default;
  // Installs Ctrl+C handling. On failure, the error's debug form, which the
  // driver shows after "Error: ".
  virtual Result<RunningFlag, std::string> install_cancel_handler() = 0;
  // Holds the machine awake for the countdown to the action, and keeps the
  // console from stalling the output, until the hold is dropped: after the
  // action has returned, or when the run ends another way.
  virtual std::unique_ptr<AwakeHold> keep_awake(const Schedule& schedule, PowerAction action) = 0;
  // Counts the schedule down to its end instant: completed, cancelled,
  // missed while the machine slept or was stopped, or failed.
  virtual CountdownEnd run_countdown(const Schedule& schedule, bool ascii,
                                     const std::atomic<bool>& running, AwakeHold& hold) = 0;
};

// The countdown service over the console seams given. main makes it once,
// over this machine's seams, and hands it to the run.
std::unique_ptr<CountdownService> make_console_countdown_service(
    OutputStream& out, OutputStream& err, const Environment& env, MonotonicClock& clock,
    ConsoleApi& console, ConsoleCursor& cursor, CancelPlatform& cancel, IdleInhibitor& inhibitor,
    CountdownStatus& status);

}  // namespace nocto
