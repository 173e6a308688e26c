#pragma once

// The operating-system side of Ctrl+C: a wake-up semaphore, a handler that
// only releases it, and a thread that waits on it.

#include "base/result.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace nocto {

// An operating-system error code: GetLastError on Windows, errno on Linux.
struct OsError {
  std::int32_t code = 0;
};

// What one wait of the watcher gave.
struct WaitOutcome {
  enum class Kind : std::uint8_t {
    woken,       // one wake-up consumed
    failed,      // the wait failed with error_code
    unexpected,  // the wait returned some other value
  };
  Kind kind = Kind::woken;
  std::int32_t error_code = 0;
  std::uint32_t value = 0;
};

// The operating-system side of Ctrl+C handling. The portable code decides the
// order of the calls and what a failure means; an implementation makes the
// call and reports the error code. Everything it creates is process-wide and,
// once installed, stays until the process ends.
//
// Windows: restore_ctrl_c is SetConsoleCtrlHandler(NULL, FALSE); the semaphore
// is CreateSemaphoreA(NULL, 0, 255, NULL); the handler, registered with
// SetConsoleCtrlHandler(handler, TRUE), calls ReleaseSemaphore(semaphore, 1,
// NULL) for every console control event but logoff and returns TRUE (see
// on_console_control_event); wait is WaitForSingleObject(semaphore, INFINITE) (WAIT_FAILED
// is failed with GetLastError, any value but WAIT_OBJECT_0 is unexpected).
// Linux: a POSIX semaphore; the handler is a signal handler for SIGINT,
// SIGTERM, SIGHUP and SIGQUIT (the console events' counterparts) that only
// posts it, which is async-signal-safe; at most 255 wake-ups are pending.
// restore_ctrl_c has nothing to do there: taking the signals replaces an
// inherited "ignore", except for SIGHUP, whose inherited "ignore" (nohup) is
// left in place.
class CtrlCPlatform {
 public:
  virtual ~CtrlCPlatform() = default;

  // Undoes an "ignore Ctrl+C" that the process may have inherited from the
  // program that started it, so that the handler gets to see Ctrl+C at all.
  // Nothing to report: at worst Ctrl+Break still cancels.
  virtual void restore_ctrl_c() = 0;
  // Creates the wake-up semaphore: count 0, at most 255.
  virtual Status<OsError> create_semaphore() = 0;
  // Registers the handler, which does nothing but release the semaphore by
  // one (a full semaphore drops the event) and keeps the default handling
  // (ending the process) from taking place.
  virtual Status<OsError> register_handler() = 0;
  // Closes the semaphore; only to undo a failed registration.
  virtual void close_semaphore() = 0;
  // Starts a background thread with this name running body; it is never
  // joined.
  virtual Status<OsError> start_thread(std::string_view name, std::function<void()> body) = 0;
  // Waits, without time limit, until the semaphore can be taken once.
  virtual WaitOutcome wait() = 0;

  // The system's message for code, without trailing whitespace.
  virtual std::string error_message(std::int32_t code) = 0;
  // The name of code's category, as in the debug form ("PermissionDenied",
  // "NotFound", ...; "Uncategorized" for codes without one).
  virtual std::string error_kind(std::int32_t code) = 0;
};

// The Ctrl+C machinery of this machine.
CtrlCPlatform& system_ctrl_c_platform();

}  // namespace nocto
