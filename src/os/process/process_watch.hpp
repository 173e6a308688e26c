#pragma once

// Processes held by handle until they end: found by id or by executable name,
// and waited for together, with a wake-up that another thread raises.

#include "base/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nocto {

// A process held by a handle that names that one process for as long as it
// is held: once it has ended, its id may go to a new process, and the handle
// does not follow the id. Platform implementations add the handle.
class HeldProcess {
 public:
  HeldProcess(std::uint64_t id, std::string name) : id_(id), name_(std::move(name)) {}
  virtual ~HeldProcess() = default;
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;

  std::uint64_t id() const { return id_; }
  // Its executable's name as the system gives it; text from outside, not yet
  // safe to print.
  const std::string& name() const { return name_; }

 private:
  std::uint64_t id_;
  std::string name_;
};

// Ends a wait early from another thread, and stays raised.
class WakeSignal {
 public:
  virtual ~WakeSignal() = default;
  virtual void raise() = 0;
};

struct ProcessHoldError {
  enum class Kind : std::uint8_t {
    // Nothing by that id is running (or it has already ended).
    not_found,
    // The process may not be held, or this system cannot hold one by handle.
    failed,
  };
  Kind kind = Kind::not_found;
  // For failed: the system's reason.
  std::string reason;
};

// How a wait ended: the positions, among the processes waited for, of those
// that have ended; none when the wake signal or the time limit ended it.
struct ProcessWaitEnd {
  std::vector<std::size_t> ended;
};

class ProcessWatch {
 public:
  virtual ~ProcessWatch() = default;

  // This process's own id.
  virtual std::uint64_t own_id() const = 0;
  // The running process with this id.
  virtual Result<std::unique_ptr<HeldProcess>, ProcessHoldError> hold_id(std::uint64_t id) = 0;
  // Every running process of this executable name that the caller may see,
  // besides this one, as pgrep -x or tasklist's image name finds them; none
  // when none runs. A process of that name that cannot be held is a failure,
  // not skipped.
  virtual Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> hold_named(
      std::string_view name) = 0;

  // The most processes one wait takes.
  virtual std::size_t wait_capacity() const = 0;
  virtual Result<std::unique_ptr<WakeSignal>, std::string> make_wake_signal() = 0;
  // Waits until one or more of processes (held by this watch) have ended,
  // wake (if given) is raised, or timeout (if given) has passed. A signal
  // that interrupts the wait ends it too, with nothing ended.
  virtual Result<ProcessWaitEnd, std::string> wait(
      std::span<HeldProcess* const> processes, WakeSignal* wake,
      std::optional<std::chrono::nanoseconds> timeout) = 0;
};

// This machine's processes: pidfd_open on Linux, OpenProcess on Windows.
ProcessWatch& system_process_watch();

}  // namespace nocto
