#pragma once

// Fakes of the process-level seams, shared by the unit tests.

#include "os/endpoint/endpoint.hpp"
#include "os/process/environment.hpp"
#include "os/terminal/output.hpp"
#include "os/time/monotonic_clock.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

// An endpoint whose waits run on a FakeClock: each ends at its deadline,
// unless a request is queued for an instant at or before it (the clock then
// moves to that instant), or wake() was called. Records the deadlines and the
// answers.
class FakeCountdownEndpoint final : public CountdownEndpoint {
 public:
  explicit FakeCountdownEndpoint(FakeClock& clock) : clock_(clock) {}

  Status<std::string> open(std::size_t max_request) override {
    ++opens;
    this->max_request = max_request;
    if (open_error) {
      return make_err(*open_error);
    }
    is_open = true;
    return Ok{};
  }
  void close() override { is_open = false; }

  Result<WaitEnd, std::string> wait_until(std::chrono::nanoseconds deadline,
                                          EndpointRequest& request) override {
    deadlines.push_back(deadline);
    if (std::exchange(woken_, false)) {
      return WaitEnd::woken;
    }
    if (!queued.empty() && queued.front().at <= deadline) {
      Queued next = std::move(queued.front());
      queued.pop_front();
      if (next.at > clock_.now()) {
        clock_.advance(next.at - clock_.now());
      }
      if (next.before) {
        next.before();
      }
      request = std::move(next.request);
      return WaitEnd::request;
    }
    if (deadline > clock_.now()) {
      clock_.advance(deadline - clock_.now());
    }
    return WaitEnd::due;
  }
  void answer(std::string_view reply) override { answers.emplace_back(reply); }
  void wake() override { woken_ = true; }
  std::uint32_t own_pid() override { return 4242; }
  std::string own_user() override { return "alice"; }

  // A request that comes in at the clock's instant at.
  void queue(std::chrono::nanoseconds at, EndpointRequest request,
             std::function<void()> before = nullptr) {
    queued.push_back({at, std::move(request), std::move(before)});
  }

  struct Queued {
    std::chrono::nanoseconds at{0};
    EndpointRequest request;
    std::function<void()> before;
  };
  std::deque<Queued> queued;
  std::vector<std::chrono::nanoseconds> deadlines;
  std::vector<std::string> answers;
  std::optional<std::string> open_error;
  bool is_open = false;
  int opens = 0;
  std::size_t max_request = 0;

 private:
  FakeClock& clock_;
  bool woken_ = false;
};

}  // namespace nocto::testing
