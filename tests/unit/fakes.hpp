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
#include <span>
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

// An endpoint whose waits run on a FakeClock. Each first runs the test's
// step (on_wait, given the wait's number, from 1), then ends: woken after
// wake(); process_ended when has_ended finds awaited processes ended; with a
// request queued for an instant at or before the deadline (the clock then
// moves to that instant); or at its deadline. A wait with no deadline and
// nothing to end it fails, since it would never end. Records the deadlines,
// how many processes each wait watched, and the answers.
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
                                          EndpointRequest& request,
                                          std::span<HeldProcess* const> awaited,
                                          std::vector<std::size_t>& ended) override {
    ended.clear();
    deadlines.push_back(deadline);
    watched.push_back(awaited.size());
    ++waits;
    if (on_wait) {
      on_wait(waits);
    }
    if (std::exchange(woken_, false)) {
      return WaitEnd::woken;
    }
    for (std::size_t i = 0; i < awaited.size(); ++i) {
      if (has_ended && has_ended(*awaited[i])) {
        ended.push_back(i);
      }
    }
    if (!ended.empty()) {
      return WaitEnd::process_ended;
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
    if (deadline == kNoDeadline) {
      return make_err(std::string("the fake's wait would never end"));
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
  std::function<void(int)> on_wait;
  std::function<bool(const HeldProcess&)> has_ended;
  int waits = 0;
  std::vector<std::chrono::nanoseconds> deadlines;
  std::vector<std::size_t> watched;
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
