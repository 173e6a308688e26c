#pragma once

// A notice shown to the people at the machine, outside Nocto's console: a
// desktop notification on Linux, a message box in the user's session on
// Windows.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

// What the person at the machine answered a notice with buttons.
enum class NoticeAnswer : std::uint8_t {
  // No button: the notice timed out, was closed or withdrawn, or could not
  // be shown.
  none,
  // "Postpone 10 minutes".
  postpone,
  // "Cancel".
  cancel,
};

// The buttons' labels, and how far the first moves the end.
inline constexpr std::string_view kPostponeLabel = "Postpone 10 minutes";
inline constexpr std::string_view kCancelLabel = "Cancel";
inline constexpr std::chrono::minutes kNoticePostpone{10};

class DesktopNotice {
 public:
  virtual ~DesktopNotice() = default;
  // Shows title and body for about timeout, without waiting for anyone to
  // read them, and within a short bound of its own: a bus or a session that
  // does not answer never holds up the caller for long. Whether it was shown;
  // a failure is nobody's business but the caller's, and prints nothing.
  virtual bool show(const std::string& title, const std::string& body,
                    std::chrono::seconds timeout) = 0;
  // Whether this process runs where nobody sees its console, so that a
  // notice goes to the person at the machine's console instead: Windows'
  // services session, where Task Scheduler runs a task as SYSTEM. Such a run
  // is worth a notice even with its output redirected.
  virtual bool reaches_another_session() { return false; }

  // Shows title and body with the two buttons, and waits for an answer:
  // until a button is pressed, the notice is closed, timeout has passed or
  // withdraw is called. Meant for a thread of its own; nothing is printed.
  virtual NoticeAnswer ask(const std::string& title, const std::string& body,
                           std::chrono::seconds timeout) = 0;
  // From another thread: the pending ask (or the next, if none is pending
  // yet) returns none soon and takes its notice down. Whether it will: false
  // where a notice, once up, cannot be taken back (Windows' message box),
  // and its ask goes on until the box is answered or times out.
  virtual bool withdraw() = 0;
  // Before an ask is started: forgets an earlier withdraw.
  virtual void rearm() = 0;
};

// This machine's desktop notice: the session bus's notification daemon on
// Linux (nothing when there is no session bus), WTSSendMessageW on Windows.
// Never destroyed: an ask may still be waiting on its own thread while the
// process ends.
DesktopNotice& system_desktop_notice();

}  // namespace nocto
