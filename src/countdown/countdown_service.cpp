#include "countdown/countdown_service.hpp"

#include "countdown/cancel.hpp"
#include "countdown/console_status.hpp"
#include "countdown/countdown.hpp"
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
                          CancelPlatform& cancel, IdleInhibitor& inhibitor, ConsoleWindow& window,
                          DesktopNotice& notice)
      : out_(out),
        err_(err),
        cancel_(cancel),
        colour_(env, terminal),
        status_(err, terminal, env, window, notice),
        console_{out, err, clock, terminal, cursor, colour_, inhibitor, status_} {}

  Result<RunningFlag, std::string> install_cancel_handler() override {
    Result<RunningFlag, CancelHandlerError> running =
        nocto::install_cancel_handler(cancel_, out_, err_);
    if (!running) {
      return make_err(running.error().debug_form());
    }
    return std::move(running).value();
  }

  CountdownOutcome run_countdown(const Schedule& schedule, PowerAction action, bool ascii,
                                 const std::atomic<bool>& running) override {
    status_.prepare(schedule, action);
    return nocto::run_countdown(console_, schedule, action, ascii, running);
  }

 private:
  OutputStream& out_;
  OutputStream& err_;
  CancelPlatform& cancel_;
  // Decided once for the process.
  StandardErrorColour colour_;
  ConsoleCountdownStatus status_;
  CountdownConsole console_;
};

}  // namespace

std::unique_ptr<CountdownService> make_console_countdown_service(
    OutputStream& out, OutputStream& err, const Environment& env, MonotonicClock& clock,
    ConsoleApi& console, ConsoleCursor& cursor, CancelPlatform& cancel, IdleInhibitor& inhibitor,
    ConsoleWindow& window, DesktopNotice& notice) {
  return std::make_unique<ConsoleCountdownService>(out, err, env, clock, console, cursor, cancel,
                                                   inhibitor, window, notice);
}

}  // namespace nocto
