#pragma once

// A fake of the process seam: a table of processes the test starts and ends,
// held by entry rather than by id, as a handle holds a process.

#include "fakes.hpp"
#include "os/process/process_watch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nocto::testing {

class FakeProcessWatch final : public ProcessWatch {
 public:
  // One process of the table. An id that is given again is a new entry.
  struct Entry {
    std::uint64_t id = 0;
    std::string name;
    bool running = true;
  };

  // Starts a process; returns its entry.
  std::size_t start(std::uint64_t id, std::string name) {
    table.push_back({id, std::move(name), true});
    return table.size() - 1;
  }
  // Ends whatever process runs under id now.
  void end(std::uint64_t id) {
    for (Entry& e : table) {
      if (e.id == id && e.running) {
        e.running = false;
      }
    }
  }

  std::uint64_t own_id() const override { return self; }

  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> hold_id(std::uint64_t id) override {
    calls.push_back("hold " + std::to_string(id));
    if (failure) {
      return make_err(ProcessHoldError{ProcessHoldError::Kind::failed, *failure});
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].id == id && table[i].running) {
        return std::unique_ptr<HeldProcess>(std::make_unique<Held>(*this, i));
      }
    }
    return make_err(ProcessHoldError{});
  }

  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> hold_named(
      std::string_view name) override {
    calls.push_back("hold " + std::string(name));
    if (failure) {
      return make_err(ProcessHoldError{ProcessHoldError::Kind::failed, *failure});
    }
    std::vector<std::unique_ptr<HeldProcess>> held;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].name == name && table[i].running && table[i].id != self) {
        held.push_back(std::make_unique<Held>(*this, i));
      }
    }
    return held;
  }

  std::size_t wait_capacity() const override { return capacity; }

  Result<std::unique_ptr<WakeSignal>, std::string> make_wake_signal() override {
    return std::unique_ptr<WakeSignal>(std::make_unique<Wake>(*this));
  }

  // Runs the test's step for this wait (which may end processes, raise the
  // wake signal or clear a flag), then reports the held processes that have
  // ended; with none ended and no wake raised, the time limit passes on the
  // clock.
  Result<ProcessWaitEnd, std::string> wait(
      std::span<HeldProcess* const> processes, WakeSignal* wake,
      std::optional<std::chrono::nanoseconds> timeout) override {
    ++waits;
    timeouts.push_back(timeout);
    if (on_wait) {
      on_wait(waits);
    }
    if (wait_error) {
      return make_err(*wait_error);
    }
    ProcessWaitEnd result;
    for (std::size_t i = 0; i < processes.size(); ++i) {
      if (!table[static_cast<Held*>(processes[i])->entry].running) {
        result.ended.push_back(i);
      }
    }
    if (result.ended.empty() && !(wake != nullptr && raised) && timeout && clock != nullptr) {
      clock->sleep_for(*timeout);
    }
    return result;
  }

  // Whether the process held has ended, for a fake wait elsewhere.
  bool has_ended(const HeldProcess& process) const {
    return !table[static_cast<const Held&>(process).entry].running;
  }

  std::vector<Entry> table;
  std::uint64_t self = 1;
  std::optional<std::string> failure;
  std::optional<std::string> wait_error;
  std::size_t capacity = 63;
  MonotonicClock* clock = nullptr;
  std::function<void(int)> on_wait;
  int waits = 0;
  bool raised = false;
  std::vector<std::optional<std::chrono::nanoseconds>> timeouts;
  std::vector<std::string> calls;
  // The ids of the processes let go, in order.
  std::vector<std::uint64_t> released;

 private:
  struct Held final : HeldProcess {
    Held(FakeProcessWatch& w, std::size_t e)
        : HeldProcess(w.table[e].id, w.table[e].name), watch(w), entry(e) {}
    ~Held() override { watch.released.push_back(id()); }
    FakeProcessWatch& watch;
    std::size_t entry;
  };
  struct Wake final : WakeSignal {
    explicit Wake(FakeProcessWatch& w) : watch(w) {}
    void raise() override { watch.raised = true; }
    FakeProcessWatch& watch;
  };
};

}  // namespace nocto::testing
