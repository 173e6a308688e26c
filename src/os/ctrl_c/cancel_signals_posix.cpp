#include "os/ctrl_c/cancel_signals_posix.hpp"

#include <array>
#include <cerrno>

namespace nocto {

namespace {

// The signals that stand for the console's control events: Ctrl+C, and the
// requests to end the program that a closing terminal, the system or the
// user send.
constexpr std::array<int, 4> kCancelSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class PosixSignalActions final : public SignalActions {
 public:
  int change(int signal, const struct sigaction* action, struct sigaction* previous) override {
    return ::sigaction(signal, action, previous) == 0 ? 0 : errno;
  }
};

}  // namespace

SignalActions& system_signal_actions() {
  static PosixSignalActions actions;
  return actions;
}

Status<OsError> take_cancel_signals(SignalActions& actions, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  std::array<struct sigaction, kCancelSignals.size()> previous{};
  std::array<bool, kCancelSignals.size()> taken{};
  for (std::size_t i = 0; i < kCancelSignals.size(); ++i) {
    // nohup ignores SIGHUP so that the program outlives its terminal;
    // taking the signal would undo that, and closing the terminal would
    // call the countdown off. The other signals are taken even when
    // ignored (a shell without job control ignores SIGINT and SIGQUIT for
    // its background jobs): they can only cancel, never cause an action,
    // and `kill -INT` must reach a countdown started from a script.
    if (kCancelSignals[i] == SIGHUP && actions.change(SIGHUP, nullptr, &previous[i]) == 0 &&
        previous[i].sa_handler == SIG_IGN) {
      continue;
    }
    if (const int error = actions.change(kCancelSignals[i], &action, &previous[i]); error != 0) {
      // All or nothing: the semaphore is closed after a failure, so no
      // signal may be left pointing at the handler that posts to it.
      for (std::size_t j = 0; j < i; ++j) {
        if (taken[j]) {
          (void)actions.change(kCancelSignals[j], &previous[j], nullptr);
        }
      }
      return make_err(OsError{error});
    }
    taken[i] = true;
  }
  return Ok{};
}

}  // namespace nocto
