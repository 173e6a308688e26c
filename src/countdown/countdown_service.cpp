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
                          DesktopNotice& notice, ProcessWatch& processes, Trail& trail)
      : out_(out),
        trail_(trail),
        err_(err),
        ctrl_c_(ctrl_c),
        inhibitor_(inhibitor),
        processes_(processes),
        colour_(env, terminal),
        status_(err, terminal, env, window, notice),
        console_{out, err, clock, terminal, cursor, colour_, status_} {}

  Result<RunningFlag, std::string> install_ctrl_c_watcher() override {
    // Without it a wait for processes with no line to redraw looks at the
    // flag every step instead.
    if (Result<std::unique_ptr<WakeSignal>, std::string> wake = processes_.make_wake_signal()) {
      wake_ = std::shared_ptr<WakeSignal>(std::move(wake).value());
    }
    std::function<void()> on_cancel;
    if (wake_ != nullptr) {
      // The watcher outlives this service: it keeps the signal alive.
      on_cancel = [wake = wake_] { wake->raise(); };
    }
    Result<RunningFlag, CtrlCWatcherError> running =
        nocto::install_ctrl_c_watcher(ctrl_c_, out_, err_, std::move(on_cancel));
    if (!running) {
      return make_err(running.error().debug_form());
    }
    return std::move(running).value();
  }

  Result<HeldProcesses, AwaitRefusal> hold_awaited(const std::vector<ProcessRef>& refs) override {
    return nocto::hold_awaited(processes_, refs);
  }

  std::unique_ptr<AwakeHold> keep_awake(const Schedule& schedule, PowerAction action,
                                        std::string_view awaited) override {
    return std::make_unique<KeepAwake>(console_.terminal, inhibitor_,
                                       idle_hold_reason(schedule, action, awaited));
  }

  CountdownEnd run_countdown(const Schedule& schedule, PowerAction action, bool ascii,
                             const std::atomic<bool>& running, AwakeHold& hold,
                             HeldProcesses& awaited) override {
    status_.prepare(schedule, action);
    AwaitedWait wait{processes_, awaited, wake_.get()};
    const CountdownTrail trail{trail_, action};
    return nocto::run_countdown(console_, schedule, ascii, running, &hold,
                                awaited.empty() ? nullptr : &wait, &trail);
  }

 private:
  OutputStream& out_;
  Trail& trail_;
  OutputStream& err_;
  CtrlCPlatform& ctrl_c_;
  IdleInhibitor& inhibitor_;
  ProcessWatch& processes_;
  // Raised by Ctrl+C; shared with the watcher thread.
  std::shared_ptr<WakeSignal> wake_;
  // Decided once for the process.
  StandardErrorColour colour_;
  ConsoleCountdownStatus status_;
  CountdownConsole console_;
};

}  // namespace

std::unique_ptr<CountdownService> make_console_countdown_service(
    OutputStream& out, OutputStream& err, const Environment& env, MonotonicClock& clock,
    ConsoleApi& console, ConsoleCursor& cursor, CtrlCPlatform& ctrl_c, IdleInhibitor& inhibitor,
    ConsoleWindow& window, DesktopNotice& notice, ProcessWatch& processes, Trail& trail) {
  return std::make_unique<ConsoleCountdownService>(out, err, env, clock, console, cursor, ctrl_c,
                                                   inhibitor, window, notice, processes, trail);
}

}  // namespace nocto
