#pragma once

// What the run driver asks of the countdown path, and its console
// implementation.

#include "base/result.hpp"
#include "countdown/awaited_processes.hpp"
#include "countdown/countdown.hpp"
#include "countdown/ctrl_c_watcher.hpp"
#include "countdown/keep_awake.hpp"
#include "domain/power_action.hpp"
#include "domain/process_ref.hpp"
#include "domain/time_spec.hpp"
#include "os/ctrl_c/ctrl_c_platform.hpp"
#include "os/endpoint/endpoint.hpp"
#include "os/process/environment.hpp"
#include "os/process/process_watch.hpp"
#include "os/session/desktop_notice.hpp"
#include "os/session/idle_inhibitor.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/cursor.hpp"
#include "os/terminal/output.hpp"
#include "os/time/monotonic_clock.hpp"
#include "os/window/console_window.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// What the run driver needs of the countdown path: the Ctrl+C machinery and
// the countdown itself.
class CountdownService {
 public:
  virtual ~CountdownService() = default;
  // Installs Ctrl+C handling. On failure, the error's debug form, which the
  // driver shows after "Error: ".
  virtual Result<RunningFlag, std::string> install_ctrl_c_watcher() = 0;
  // Called once the countdown is over and nothing else stands in the way,
  // just before the announcement and the action: whether they may go ahead.
  // False when a Ctrl+C has cancelled the run; from a true on, a Ctrl+C is
  // told that it comes too late.
  virtual bool begin_action() = 0;
  // Holds every process that refs name, from now until it has ended or the
  // run is over, so that no later process under the same id is taken for
  // it.
  virtual Result<HeldProcesses, AwaitRefusal> hold_awaited(const std::vector<ProcessRef>& refs) = 0;
  // Holds the machine awake for the countdown to the action (and the wait
  // for the awaited processes before it, named by awaited), and keeps the
  // console from stalling the output, until the hold is dropped: after the
  // action has returned, or when the run ends another way.
  virtual std::unique_ptr<AwakeHold> keep_awake(const Schedule& schedule, PowerAction action,
                                                std::string_view awaited) = 0;
  // Waits for the awaited processes to end (those it holds are let go as
  // they end), then counts the schedule down to its end instant, showing
  // what comes at its end outside the line too: completed, cancelled,
  // missed while the machine slept or was stopped, or failed.
  // flush is only reported to those who ask over the endpoint.
  virtual CountdownEnd run_countdown(const Schedule& schedule, PowerAction action, bool ascii,
                                     bool flush, const std::atomic<bool>& running, AwakeHold& hold,
                                     HeldProcesses& awaited) = 0;
};

// The countdown service over the console seams given. main makes it once,
// over this machine's seams, and hands it to the run. The countdown's title,
// progress and last-minute notice go to window and notice; the awaited
// processes are held and waited for through processes. Destroying the
// service waits for a notice still on its way. The countdown listens and
// waits on endpoint (see CountdownSteering), and tells events (if given) who
// steered it.
std::unique_ptr<CountdownService> make_console_countdown_service(
    OutputStream& out, OutputStream& err, const Environment& env, MonotonicClock& clock,
    ConsoleApi& console, ConsoleCursor& cursor, CtrlCPlatform& ctrl_c, IdleInhibitor& inhibitor,
    ConsoleWindow& window, DesktopNotice& notice, ProcessWatch& processes,
    CountdownEndpoint& endpoint, SteerEvents* events = nullptr);

}  // namespace nocto
