#include "countdown/countdown_service.hpp"

#include "countdown/cancel.hpp"
#include "countdown/countdown.hpp"
#include "countdown/keep_awake.hpp"
#include "countdown/progress_line.hpp"
#include "os/console_api.hpp"
#include "os/console_modes.hpp"
#include "os/cursor.hpp"
#include "os/idle_inhibitor.hpp"

namespace nocto {

namespace {

class ConsoleCountdownService final : public CountdownService {
 public:
  ConsoleCountdownService(OutputStream& out, OutputStream& err, const Environment& env,
                          MonotonicClock& clock, ConsoleApi& terminal, ConsoleCursor& cursor,
                          CancelPlatform& cancel, IdleInhibitor& inhibitor, CountdownStatus& status)
      : out_(out),
        err_(err),
        cancel_(cancel),
        inhibitor_(inhibitor),
        colour_(env, terminal),
        console_{out, err, clock, terminal, cursor, colour_, status} {}

  Result<RunningFlag, std::string> install_cancel_handler() override {
    Result<RunningFlag, CancelHandlerError> running =
        nocto::install_cancel_handler(cancel_, out_, err_);
    if (!running) {
      return make_err(running.error().debug_form());
    }
    return std::move(running).value();
  }

  std::unique_ptr<AwakeHold> keep_awake(const Schedule& schedule, PowerAction action) override {
    return std::make_unique<KeepAwake>(console_.terminal, inhibitor_,
                                       idle_hold_reason(schedule, action));
  }

  CountdownEnd run_countdown(const Schedule& schedule, bool ascii, const std::atomic<bool>& running,
                             AwakeHold& hold) override {
    return nocto::run_countdown(console_, schedule, ascii, running, &hold);
  }

 private:
  OutputStream& out_;
  OutputStream& err_;
  CancelPlatform& cancel_;
  IdleInhibitor& inhibitor_;
  // Decided once for the process.
  StandardErrorColour colour_;
  CountdownConsole console_;
};

}  // namespace

std::unique_ptr<CountdownService> make_console_countdown_service(
    OutputStream& out, OutputStream& err, const Environment& env, MonotonicClock& clock,
    ConsoleApi& console, ConsoleCursor& cursor, CancelPlatform& cancel, IdleInhibitor& inhibitor,
    CountdownStatus& status) {
  return std::make_unique<ConsoleCountdownService>(out, err, env, clock, console, cursor, cancel,
                                                   inhibitor, status);
}

}  // namespace nocto
