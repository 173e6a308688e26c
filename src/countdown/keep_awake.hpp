#pragma once

// The machine held awake and the console kept from stalling, from the start
// of a countdown until its action has returned.

#include "os/session/idle_inhibitor.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/console_modes.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace nocto {

// The machine held awake for as long as this lives.
class AwakeHold {
 public:
  virtual ~AwakeHold() = default;
  // Why idle sleep could not be held off, once that is known, waiting up to
  // wait for it to become known; nothing when it is not known by then, when
  // it was held, and once it has been taken.
  virtual std::optional<std::string> take_failure(std::chrono::nanoseconds wait) = 0;
};

// While it lives: QuickEdit is off on the input console (see QuickEditPause),
// and idle sleep is held off. Both must last until the action has been
// called: the system's idle action may come at any moment the hold is gone,
// and a click into the window would stall the output that comes before the
// action.
//
// The idle hold is asked for on a thread of its own, which also gives it
// back: the call goes to a bus that may take its time or never answer, and
// the countdown must neither wait for it nor keep the process alive when
// Ctrl+C ends it. Some systems tie the hold to the thread that asked for it,
// so the same thread gives it back.
class KeepAwake final : public AwakeHold {
 public:
  // why says what the hold is for, where the system shows it. inhibitor must
  // outlive the worker: a call that has not returned when this goes away is
  // left to finish on its own.
  KeepAwake(ConsoleApi& console, IdleInhibitor& inhibitor, std::string why);
  // Gives the hold back, and waits for that only when the call has returned;
  // a call still under way gives it back by itself when it returns.
  ~KeepAwake() override;
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  std::optional<std::string> take_failure(std::chrono::nanoseconds wait) override;
  // Blocks until the call has returned, or was found not needed.
  void wait_for_call();

  // What the worker and the owner share; the worker may outlive the owner.
  struct Shared;

 private:
  // Declared first: the input mode is put back last.
  QuickEditPause quick_edit_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace nocto
