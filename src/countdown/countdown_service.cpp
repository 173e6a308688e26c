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

namespace nocto {

namespace {

class ConsoleCountdownService final : public CountdownService {
 public:
  ConsoleCountdownService(OutputStream& out, OutputStream& err, const Environment& env,
                          MonotonicClock& clock, ConsoleApi& terminal, ConsoleCursor& cursor,
                          CtrlCPlatform& ctrl_c, IdleInhibitor& inhibitor, ConsoleWindow& window,
                          DesktopNotice& notice)
      : out_(out),
        err_(err),
        ctrl_c_(ctrl_c),
        inhibitor_(inhibitor),
        colour_(env, terminal),
        status_(err, terminal, env, window, notice),
        console_{out, err, clock, terminal, cursor, colour_, status_} {}

  Result<RunningFlag, std::string> install_ctrl_c_watcher() override {
    Result<RunningFlag, CtrlCWatcherError> running =
        nocto::install_ctrl_c_watcher(ctrl_c_, out_, err_);
    if (!running) {
      return make_err(running.error().debug_form());
    }
    return std::move(running).value();
  }

  std::unique_ptr<AwakeHold> keep_awake(const Schedule& schedule, PowerAction action) override {
    return std::make_unique<KeepAwake>(console_.terminal, inhibitor_,
                                       idle_hold_reason(schedule, action));
  }

  CountdownEnd run_countdown(const Schedule& schedule, PowerAction action, bool ascii,
                             const std::atomic<bool>& running, AwakeHold& hold) override {
    status_.prepare(schedule, action);
    return nocto::run_countdown(console_, schedule, ascii, running, &hold);
  }

 private:
  OutputStream& out_;
  OutputStream& err_;
  CtrlCPlatform& ctrl_c_;
  IdleInhibitor& inhibitor_;
  // Decided once for the process.
  StandardErrorColour colour_;
  ConsoleCountdownStatus status_;
  CountdownConsole console_;
};

}  // namespace

std::unique_ptr<CountdownService> make_console_countdown_service(
    OutputStream& out, OutputStream& err, const Environment& env, MonotonicClock& clock,
    ConsoleApi& console, ConsoleCursor& cursor, CtrlCPlatform& ctrl_c, IdleInhibitor& inhibitor,
    ConsoleWindow& window, DesktopNotice& notice) {
  return std::make_unique<ConsoleCountdownService>(out, err, env, clock, console, cursor, ctrl_c,
                                                   inhibitor, window, notice);
}

}  // namespace nocto
