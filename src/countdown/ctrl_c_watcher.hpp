#pragma once

// Ctrl+C during a countdown: a handler that only wakes a watcher thread, and
// the watcher, which tells the user and clears the running flag.

#include "base/result.hpp"
#include "os/ctrl_c/ctrl_c_platform.hpp"
#include "os/terminal/output.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace nocto {

// Set while the countdown may go on; cleared by each Ctrl+C and never set
// again. Shared by the run driver and the Ctrl+C watcher.
using RunningFlag = std::shared_ptr<std::atomic<bool>>;

inline constexpr std::string_view kCancelledMessage = "\n\nOperation cancelled by user.\n";
// What a Ctrl+C is told once the action has begun: the request may already
// be with the system, and nothing can call it back.
inline constexpr std::string_view kTooLateMessage =
    "\n\nToo late to cancel: the action is under way.\n";

// The point after which Ctrl+C no longer calls the action off. The watcher
// and the run driver meet here once the countdown is over: whichever comes
// first decides, so that no run both says "cancelled" and acts.
class ActionGate {
 public:
  // For the watcher, for each Ctrl+C: unless the action has begun, marks the
  // run cancelled and calls tell (the message, the flag) before the driver
  // can look; returns whether it did.
  bool cancel(const std::function<void()>& tell) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (acting_) {
      return false;
    }
    cancelled_ = true;
    tell();
    return true;
  }
  // For the run driver, just before the action: whether it may begin. False
  // when a Ctrl+C came first, and then only once its message is out.
  bool begin_action() {
    const std::lock_guard<std::mutex> lock(mutex_);
    acting_ = !cancelled_;
    return acting_;
  }

 private:
  std::mutex mutex_;
  bool cancelled_ = false;
  bool acting_ = false;
};

// Describes an operating-system error in its debug form:
// Os { code: C, kind: K, message: "M" }.
struct OsErrorDescription {
  std::int32_t code = 0;
  std::string kind;
  std::string message;

  std::string debug_form() const;
};

OsErrorDescription describe(CtrlCPlatform& platform, OsError error);

// The failure to install Ctrl+C handling. Its debug form, which the user
// sees after "Error: ", is System(Os { code: C, kind: K, message: "M" }).
struct CtrlCWatcherError {
  OsErrorDescription os_error;

  std::string debug_form() const { return "System(" + os_error.debug_form() + ")"; }
};

// text as a string literal: between double quotes, with quotes, backslashes
// and control characters escaped.
std::string debug_string_literal(std::string_view text);

// Creates the flag (set), undoes an inherited "ignore Ctrl+C", then creates
// the semaphore, the handler and the watcher thread "ctrl-c", in that order. After success Ctrl+C
// no longer ends the process. The watcher writes to out and err until the process ends, so both
// must live that long, as must whatever on_cancel uses; on_cancel (if given) is called after
// each clearing of the flag, to wake a wait that is not looking at it. With a gate, a Ctrl+C
// after the action has begun only gets kTooLateMessage.
Result<RunningFlag, CtrlCWatcherError> install_ctrl_c_watcher(
    CtrlCPlatform& platform, OutputStream& out, OutputStream& err,
    std::function<void()> on_cancel = {}, std::shared_ptr<ActionGate> gate = nullptr);

// The watcher's body: for every wake-up, the cancellation message on out and
// the flag cleared, or kTooLateMessage alone once gate has let the action
// begin. A failing wait ends it with a fatal report on err.
void run_ctrl_c_watcher(CtrlCPlatform& platform, OutputStream& out, OutputStream& err,
                        const RunningFlag& running, const std::function<void()>& on_cancel = {},
                        ActionGate* gate = nullptr);

}  // namespace nocto
