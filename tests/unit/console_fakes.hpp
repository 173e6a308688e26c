#pragma once

// Fakes of the countdown's console seams.

#include "countdown/countdown_status.hpp"
#include "os/session/desktop_notice.hpp"
#include "os/session/idle_inhibitor.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/cursor.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nocto::testing {

// A terminal whose answers the test sets; console calls are logged.
class FakeConsoleApi final : public ConsoleApi {
 public:
  // An escape-sequence terminal of cols x rows on all three handles.
  static FakeConsoleApi tty(int cols = 80, int rows = 24) {
    FakeConsoleApi t;
    t.modes = {{StdHandle::input, kEnableVirtualTerminalProcessing},
               {StdHandle::output, kEnableVirtualTerminalProcessing},
               {StdHandle::error, kEnableVirtualTerminalProcessing}};
    t.resize(cols, rows);
    return t;
  }

  void resize(int cols, int rows) {
    ConsoleScreenInfo info;
    info.window_left = 0;
    info.window_top = 100;
    info.window_right = static_cast<std::int16_t>(cols - 1);
    info.window_bottom = static_cast<std::int16_t>(100 + rows - 1);
    info.cursor = {5, 110};
    info.attributes = 0x07;
    screen = info;
  }

  std::optional<std::uint32_t> console_mode(StdHandle handle) override {
    auto it = modes.find(handle);
    if (it == modes.end()) {
      return std::nullopt;
    }
    return it->second;
  }
  bool set_console_mode(StdHandle handle, std::uint32_t mode) override {
    calls.push_back("set_console_mode " + std::to_string(static_cast<int>(handle)) + " " +
                    std::to_string(mode));
    if (set_mode_succeeds) {
      modes[handle] = mode;
    }
    return set_mode_succeeds;
  }
  std::optional<std::string> file_name(StdHandle) override { return name; }
  std::optional<ConsoleScreenInfo> screen_info() override { return screen; }
  bool set_cursor_position(ConsoleCoord position) override {
    calls.push_back("move " + std::to_string(position.x) + "," + std::to_string(position.y));
    if (screen) {
      screen->cursor = position;
    }
    return true;
  }
  bool fill_characters(char c, std::uint32_t count, ConsoleCoord start) override {
    calls.push_back(std::string("fill '") + c + "' " + std::to_string(count) + " at " +
                    std::to_string(start.x) + "," + std::to_string(start.y));
    return true;
  }
  bool fill_attributes(std::uint16_t attributes, std::uint32_t count, ConsoleCoord start) override {
    calls.push_back("attr " + std::to_string(attributes) + " " + std::to_string(count) + " at " +
                    std::to_string(start.x) + "," + std::to_string(start.y));
    return true;
  }

  // The Windows rule, unless the test says otherwise (a Linux tty on each
  // output handle, say).
  bool same_screen(StdHandle a, StdHandle b) override {
    return same_screen_answer ? *same_screen_answer : same_console_screen(*this, a, b);
  }

  std::map<StdHandle, std::uint32_t> modes;
  std::optional<std::string> name;
  std::optional<ConsoleScreenInfo> screen;
  std::optional<bool> same_screen_answer;
  bool set_mode_succeeds = true;
  std::vector<std::string> calls;
};

// A cursor that logs the visibility it is given, or fails with set texts.
class FakeCursor final : public ConsoleCursor {
 public:
  Result<CursorInfo, std::string> get_cursor_info() override {
    if (get_error) {
      return make_err(*get_error);
    }
    return info;
  }
  Status<std::string> set_cursor_info(const CursorInfo& wanted) override {
    calls.push_back(wanted);
    if (set_error) {
      return make_err(*set_error);
    }
    info = wanted;
    return Ok{};
  }

  CursorInfo info{25, true};
  std::optional<std::string> get_error;
  std::optional<std::string> set_error;
  std::vector<CursorInfo> calls;
};

// Logs "hold <why>" and "release" for every call, and the thread of each
// (some systems tie the hold to the thread that asked); hold fails with a
// set reason.
// Called on the thread that holds the machine awake, so it locks what it
// records. hold may be made to wait until the test lets it answer, as a bus
// that does not answer would.
class FakeIdleInhibitor final : public IdleInhibitor {
 public:
  Status<std::string> hold(const std::string& why) override {
    std::unique_lock lock(mutex_);
    calls_.push_back("hold " + why);
    threads_.push_back(std::this_thread::get_id());
    answer_.wait(lock, [this] { return !silent_; });
    if (hold_error) {
      return make_err(*hold_error);
    }
    held = true;
    return Ok{};
  }
  void release() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("release");
    threads_.push_back(std::this_thread::get_id());
    held = false;
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The thread of each call, in the order of calls().
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  // hold waits from now until answer() is called.
  void go_silent() {
    std::lock_guard lock(mutex_);
    silent_ = true;
  }
  void answer() {
    std::lock_guard lock(mutex_);
    silent_ = false;
    answer_.notify_all();
  }

  // Set before the hold is asked for.
  std::optional<std::string> hold_error;
  std::atomic<bool> held{false};

 private:
  mutable std::mutex mutex_;
  std::condition_variable answer_;
  bool silent_ = false;
  std::vector<std::string> calls_;
  std::vector<std::thread::id> threads_;
};

// Records what the countdown tells its status: the total at begin, the time
// left at each update, and each end.
class RecordingCountdownStatus final : public CountdownStatus {
 public:
  void waiting(std::string_view awaited) override { awaiting.emplace_back(awaited); }
  void begin(std::chrono::nanoseconds total) override {
    ++begins;
    this->total = total;
    begun = true;
  }
  void update(std::chrono::nanoseconds left) override {
    if (!begun) {
      ++updates_outside;
    }
    updates.push_back(left);
  }
  void end() override {
    ++ends;
    begun = false;
  }
  void postpone(std::chrono::nanoseconds by, const std::optional<ClockTime>& target) override {
    postponed.push_back({by, target, begun});
    moves.push_back({by, target});
  }
  // The answers to hand out, one a step, in order; none after them.
  NoticeAnswer take_answer() override {
    if (answers.empty()) {
      return NoticeAnswer::none;
    }
    const NoticeAnswer next = answers.front();
    answers.erase(answers.begin());
    return next;
  }

  std::vector<NoticeAnswer> answers;
  std::vector<std::pair<std::chrono::nanoseconds, std::optional<ClockTime>>> moves;

  struct Postponed {
    std::chrono::nanoseconds by{0};
    std::optional<ClockTime> target;
    // Told once the time runs, not while waiting.
    bool begun = false;
    friend bool operator==(const Postponed&, const Postponed&) = default;
  };
  std::vector<Postponed> postponed;
  int begins = 0;
  int ends = 0;
  // Updates before a begin or after an end.
  int updates_outside = 0;
  bool begun = false;
  std::chrono::nanoseconds total{0};
  std::vector<std::chrono::nanoseconds> updates;
  // What each waiting call named.
  std::vector<std::string> awaiting;
};

// Records every notice shown, from whichever thread shows it, and answers
// with the result the test sets.
class FakeDesktopNotice final : public DesktopNotice {
 public:
  struct Shown {
    std::string title;
    std::string body;
    std::chrono::seconds timeout;
  };

  bool show(const std::string& title, const std::string& body,
            std::chrono::seconds timeout) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({title, body, timeout});
    return result;
  }
  bool reaches_another_session() override { return another_session; }
  // Recorded as shown, and answered with answer at once.
  NoticeAnswer ask(const std::string& title, const std::string& body,
                   std::chrono::seconds timeout) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({title, body, timeout});
    return answer;
  }
  bool withdraw() override {
    std::lock_guard lock(mutex_);
    ++withdrawals_;
    return true;
  }
  void rearm() override {}

  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  int withdrawals() const {
    std::lock_guard lock(mutex_);
    return withdrawals_;
  }

  bool result = true;
  bool another_session = false;
  NoticeAnswer answer = NoticeAnswer::none;

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  int withdrawals_ = 0;
};

}  // namespace nocto::testing
