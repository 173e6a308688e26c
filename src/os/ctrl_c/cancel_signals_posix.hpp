#pragma once

// The signals that cancel a countdown, taken all at once or not at all, over
// sigaction(2) as a seam (POSIX only).

#include "base/result.hpp"
#include "os/ctrl_c/ctrl_c_platform.hpp"

#include <signal.h>

namespace nocto {

// sigaction(2).
class SignalActions {
 public:
  virtual ~SignalActions() = default;
  // Sets signal's action when action is not null, and gives the one it had
  // in previous when that is not null: 0, or the errno value of the failure.
  virtual int change(int signal, const struct sigaction* action, struct sigaction* previous) = 0;
};

// The real call.
SignalActions& system_signal_actions();

// Points SIGINT, SIGTERM, SIGHUP and SIGQUIT at handler, with SA_RESTART,
// but leaves an ignored SIGHUP ignored (nohup). All or nothing: when one
// cannot be taken, every one taken before it gets back the action it had,
// and the error is the failed call's.
Status<OsError> take_cancel_signals(SignalActions& actions, void (*handler)(int));

}  // namespace nocto
