#pragma once

// Fakes of the process-level seams, shared by the unit tests.

#include "os/process/environment.hpp"
#include "os/terminal/output.hpp"
#include "os/time/monotonic_clock.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace nocto::testing {

// Records what is written. Styled writes are kept as SGR text, so a test sees
// exactly which runs were styled.
class FakeOutput final : public OutputStream {
 public:
  explicit FakeOutput(bool terminal = false) : terminal_(terminal) {}

  bool write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (fail_writes) {
      failed_ = true;
      return false;
    }
    text_.append(text);
    return true;
  }
  bool flush() override {
    std::lock_guard lock(mutex_);
    return !failed_;
  }
  bool is_terminal() const override { return terminal_; }

  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
  }

  bool fail_writes = false;

 private:
  bool terminal_;
  mutable std::mutex mutex_;
  std::string text_;
  bool failed_ = false;
};

class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment() = default;
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> vars)
      : vars_(vars) {}

  std::optional<std::string> get(std::string_view name) const override {
    auto it = vars_.find(std::string(name));
    if (it == vars_.end()) {
      return std::nullopt;
    }
    return it->second;
  }
  void set(const std::string& name, const std::string& value) { vars_[name] = value; }

 private:
  std::map<std::string, std::string> vars_;
};

// A clock that only moves when told to, or when something sleeps on it.
class FakeClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() override { return now_; }
  Result<std::chrono::nanoseconds, std::string> read_awake() override { return now_ - asleep_; }
  void sleep_for(std::chrono::nanoseconds duration) override {
    slept += duration;
    now_ += duration;
  }
  void advance(std::chrono::nanoseconds duration) { now_ += duration; }
  // The machine sleeps for duration: only the clock that counts time asleep
  // moves.
  void suspend(std::chrono::nanoseconds duration) {
    now_ += duration;
    asleep_ += duration;
  }

  std::chrono::nanoseconds slept{0};

 private:
  std::chrono::nanoseconds now_{std::chrono::seconds(1000)};
  std::chrono::nanoseconds asleep_{0};
};

}  // namespace nocto::testing
