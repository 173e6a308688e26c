/*
 * Binds the countdown loop, the Ctrl+C watcher, the idle hold and the process watch to one set of
 * console and system seams. Installing the watcher comes first, since it makes the wake signal and
 * the gate that the wait and the start of the action use later; until then both are null. A Ctrl+C
 * travels from the watcher thread through the running flag, the wake signal and the endpoint to
 * the countdown.
 */
#include "countdown/countdown_service.hpp"

#include "countdown/console_status.hpp"
#include "countdown/countdown.hpp"
#include "countdown/ctrl_c_watcher.hpp"
#include "countdown/keep_awake.hpp"
#include "countdown/progress_line.hpp"
#include "os/session/idle_inhibitor.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/console_modes.hpp"
#include "os/terminal/cursor.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace nocto {

namespace {

class ConsoleCountdownService final : public CountdownService {
 public:
  ConsoleCountdownService(OutputStream& out, OutputStream& err, const Environment& env,
                          MonotonicClock& clock, ConsoleApi& terminal, ConsoleCursor& cursor,
                          CtrlCPlatform& ctrl_c, IdleInhibitor& inhibitor, ConsoleWindow& window,
                          DesktopNotice& notice, ProcessWatch& processes,
                          CountdownEndpoint& endpoint, SteerEvents* events)
      : out_(out),
        err_(err),
        ctrl_c_(ctrl_c),
        inhibitor_(inhibitor),
        processes_(processes),
        colour_(env, terminal),
        status_(err, terminal, env, window, notice),
        console_{out, err, clock, terminal, cursor, colour_, status_},
        endpoint_(endpoint),
        events_(events) {
    // The endpoint lives as long as the process, longer than a notice.
    status_.on_answer([&endpoint] { endpoint.wake(); });
  }

  // The order matters: the callback copies wake_ when it is built, so the signal must be made by
  // then, and the gate must exist before the watcher takes its share of it.
  Result<RunningFlag, std::string> install_ctrl_c_watcher() override {
    // Without it a wait for processes with no line to redraw looks at the
    // flag every step instead.
    if (Result<std::unique_ptr<WakeSignal>, std::string> wake = processes_.make_wake_signal()) {
      wake_ = std::shared_ptr<WakeSignal>(std::move(wake).value());
    }
    // The watcher outlives this service: it keeps the signal alive; the
    // endpoint lives as long as the process.
    std::function<void()> on_cancel = [wake = wake_, &endpoint = endpoint_] {
      // Null when no signal could be made; the endpoint is woken either way.
      if (wake != nullptr) {
        wake->raise();
      }
      endpoint.wake();
    };
    gate_ = std::make_shared<ActionGate>();
    Result<RunningFlag, CtrlCWatcherError> running =
        nocto::install_ctrl_c_watcher(ctrl_c_, out_, err_, std::move(on_cancel), gate_);
    if (!running) {
      return make_err(running.error().debug_form());
    }
    return std::move(running).value();
  }

  // With no gate, no watcher can have cancelled the run. Otherwise this blocks while the watcher
  // is telling the user about a Ctrl+C, so a false comes only after the message.
  bool begin_action() override { return gate_ == nullptr || gate_->begin_action(); }

  Result<HeldProcesses, AwaitRefusal> hold_awaited(const std::vector<ProcessRef>& refs) override {
    // Qualified, because the member of the same name hides the free function.
    return nocto::hold_awaited(processes_, refs);
  }

  // Returns without waiting for the system's answer: the hold is asked for on KeepAwake's own
  // thread, and a failure is picked up later through take_failure.
  std::unique_ptr<AwakeHold> keep_awake(const Schedule& schedule, PowerAction action,
                                        std::string_view awaited) override {
    return std::make_unique<KeepAwake>(console_.terminal, inhibitor_,
                                       idle_hold_reason(schedule, action, awaited));
  }

  CountdownEnd run_countdown(const Schedule& schedule, PowerAction action, bool ascii, bool flush,
                             const std::atomic<bool>& running, AwakeHold& hold,
                             HeldProcesses& awaited) override {
    status_.prepare(schedule, action);
    // The signal may be null here. The wait and the steering live only until this call returns.
    AwaitedWait wait{processes_, awaited, wake_.get()};
    CountdownSteering steering{endpoint_, action, flush, events_};
    return nocto::run_countdown(console_, schedule, ascii, running, &hold,
                                awaited.empty() ? nullptr : &wait, &steering);
  }

 private:
  OutputStream& out_;
  OutputStream& err_;
  CtrlCPlatform& ctrl_c_;
  IdleInhibitor& inhibitor_;
  ProcessWatch& processes_;
  // Raised by Ctrl+C; shared with the watcher thread.
  std::shared_ptr<WakeSignal> wake_;
  // Where Ctrl+C stops cancelling; shared with the watcher thread.
  std::shared_ptr<ActionGate> gate_;
  // Decided once for the process.
  StandardErrorColour colour_;
  // Declared after colour_ and before console_: members are initialised in declaration order, and
  // console_ takes both.
  ConsoleCountdownStatus status_;
  CountdownConsole console_;
  CountdownEndpoint& endpoint_;
  SteerEvents* events_;
};

}  // namespace

// The service keeps references to what it is given, so these must outlive it; once the watcher is
// installed, out, err, ctrl_c and endpoint must last until the process ends.
std::unique_ptr<CountdownService> make_console_countdown_service(
    OutputStream& out, OutputStream& err, const Environment& env, MonotonicClock& clock,
    ConsoleApi& console, ConsoleCursor& cursor, CtrlCPlatform& ctrl_c, IdleInhibitor& inhibitor,
    ConsoleWindow& window, DesktopNotice& notice, ProcessWatch& processes,
    CountdownEndpoint& endpoint, SteerEvents* events) {
  return std::make_unique<ConsoleCountdownService>(out, err, env, clock, console, cursor, ctrl_c,
                                                   inhibitor, window, notice, processes, endpoint,
                                                   events);
}

}  // namespace nocto
