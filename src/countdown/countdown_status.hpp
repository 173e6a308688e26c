#pragma once

// What a countdown shows outside its own line: the window's title, the
// progress on the taskbar button or the terminal's tab, and the last-minute
// notice to the people at the machine. The countdown loop says where it is;
// what is shown, how often it changes, and on which device, is the status's
// own business.

#include "domain/time_spec.hpp"
#include "os/session/desktop_notice.hpp"

#include <chrono>
#include <optional>
#include <string_view>

namespace nocto {

class CountdownStatus {
 public:
  virtual ~CountdownStatus() = default;
  // Before the first frame of a wait for processes to end, and again
  // whenever the processes still running change: awaited names them, as the
  // line does ("ffmpeg (4242), rsync (4301)"). begin follows once all have
  // ended, without an end in between.
  virtual void waiting(std::string_view awaited) = 0;
  // Before the first frame of the time that runs. total is the whole wait,
  // from the start of the countdown to its end instant.
  virtual void begin(std::chrono::nanoseconds total) = 0;
  // At every step, with the time left until the end instant (zero once it is
  // reached).
  virtual void update(std::chrono::nanoseconds left) = 0;
  // However the countdown ends (ran out, cancelled, missed, an error): puts
  // back whatever begin and update changed. Does nothing without a begin.
  virtual void end() = 0;
  // The end instant moved later by by; target is the new time of day, when
  // there is one. What was shown for the old end is shown again for the new.
  // Also while waiting for processes, where only the target counts: begin
  // then follows with the whole new wait.
  virtual void postpone(std::chrono::nanoseconds by, const std::optional<ClockTime>& target) {
    (void)by;
    (void)target;
  }
  // How long before the end the status next needs an update when the
  // countdown does not step (no line to draw): the notice's lead while the
  // notice is still to come; nothing when it needs none.
  virtual std::optional<std::chrono::nanoseconds> due_before_end() const { return std::nullopt; }
  // The answer to the last-minute notice, once, when one has come in since
  // the last call; none otherwise. Read at every step.
  virtual NoticeAnswer take_answer() = 0;
};

// A status that shows nothing: pipes, and the tests that do not look at it.
class NoCountdownStatus final : public CountdownStatus {
 public:
  void waiting(std::string_view) override {}
  void begin(std::chrono::nanoseconds) override {}
  void update(std::chrono::nanoseconds) override {}
  void end() override {}
  NoticeAnswer take_answer() override { return NoticeAnswer::none; }
};

}  // namespace nocto
