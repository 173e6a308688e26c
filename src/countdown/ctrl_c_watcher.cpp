/*
 * Turns each Ctrl+C into a message, a cleared flag and a callback, on a thread that blocks in the
 * platform's wait. Installing prepares the semaphore and the handler and then starts that thread,
 * whose loop runs until a wait fails. The gate, when given, decides under its lock whether a
 * wake-up still cancels the run or comes too late.
 */
#include "countdown/ctrl_c_watcher.hpp"

#include <cstdio>
#include <utility>

namespace nocto {

namespace {

// Only the Windows wait has return values besides success and failure.
std::string unexpected_wait_message(std::uint32_t value) {
  // Room enough: 32 bits take at most eight hex digits and the terminator. A value of 255 is
  // written as ff.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(value));
  return std::string("WaitForSingleObject(), unexpected return value \"") + hex + "\"";
}

}  // namespace

// Works byte by byte and passes bytes from 0x80 up unchanged, so UTF-8 text stays whole. Empty
// text gives just the two quotes.
std::string debug_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative and be taken for a control
    // character below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string OsErrorDescription::debug_form() const {
  return "Os { code: " + std::to_string(code) + ", kind: " + kind +
         ", message: " + debug_string_literal(message) + " }";
}

OsErrorDescription describe(CtrlCPlatform& platform, OsError error) {
  return {error.code, platform.error_kind(error.code), platform.error_message(error.code)};
}

void run_ctrl_c_watcher(CtrlCPlatform& platform, OutputStream& out, OutputStream& err,
                        const RunningFlag& running, const std::function<void()>& on_cancel,
                        ActionGate* gate) {
  // The message goes out before the flag is cleared: the countdown, which
  // ends on the flag, then clears its line below the message.
  const auto tell = [&out, &running] {
    (void)out.write(kCancelledMessage);
    running->store(false, std::memory_order_seq_cst);
  };
  for (;;) {
    const WaitOutcome outcome = platform.wait();
    if (outcome.kind == WaitOutcome::Kind::woken) {
      // With a gate, tell runs under the gate's lock, so begin_action cannot answer between the
      // message and the clearing of the flag. For the same reason tell must not call the gate: its
      // mutex is not recursive.
      if (gate == nullptr) {
        tell();
      } else if (!gate->cancel(tell)) {
        (void)out.write(kTooLateMessage);
        // Skips on_cancel as well: the flag has not been cleared for this Ctrl+C.
        continue;
      }
      // Comes after the flag is cleared, so that a wait woken by it finds the run cancelled, and
      // outside the gate's lock.
      if (on_cancel) {
        on_cancel();
      }
      continue;
    }
    // The countdown goes on without cancellation; the handler still keeps
    // Ctrl+C from ending the process.
    const std::string error =
        outcome.kind == WaitOutcome::Kind::failed
            ? describe(platform, OsError{outcome.error_code}).debug_form()
            : "Custom { kind: Other, error: " +
                  debug_string_literal(unexpected_wait_message(outcome.value)) + " }";
    (void)err.write(
        "Fatal error in thread 'ctrl-c': Critical system error while waiting for "
        "Ctrl-C: " +
        error + "\n");
    return;
  }
}

Result<RunningFlag, CtrlCWatcherError> install_ctrl_c_watcher(CtrlCPlatform& platform,
                                                              OutputStream& out, OutputStream& err,
                                                              std::function<void()> on_cancel,
                                                              std::shared_ptr<ActionGate> gate) {
  RunningFlag running = std::make_shared<std::atomic<bool>>(true);

  platform.restore_ctrl_c();

  if (Status<OsError> created = platform.create_semaphore(); !created) {
    return make_err(CtrlCWatcherError{describe(platform, created.error())});
  }
  if (Status<OsError> registered = platform.register_handler(); !registered) {
    // Read the error before closing, which could change it.
    const OsErrorDescription error = describe(platform, registered.error());
    // Closed only while no handler is registered; when the thread fails to start below, the
    // semaphore stays open along with the handler.
    platform.close_semaphore();
    return make_err(CtrlCWatcherError{error});
  }
  // The handler stays registered if the thread cannot start; the run ends
  // anyway.
  Status<OsError> started = platform.start_thread(
      "ctrl-c",
      [&platform, &out, &err, running, on_cancel = std::move(on_cancel), gate = std::move(gate)] {
        // The lambda owns its share of the gate, so the bare pointer stays valid for as long as
        // the loop runs.
        run_ctrl_c_watcher(platform, out, err, running, on_cancel, gate.get());
      });
  if (!started) {
    return make_err(CtrlCWatcherError{describe(platform, started.error())});
  }
  return running;
}

}  // namespace nocto
