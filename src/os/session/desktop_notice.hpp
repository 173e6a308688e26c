#pragma once

// A notice shown to the people at the machine, outside Nocto's console: a
// desktop notification on Linux, a message box in the user's session on
// Windows.

#include <chrono>
#include <string>

namespace nocto {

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
};

// This machine's desktop notice: the session bus's notification daemon on
// Linux (nothing when there is no session bus), WTSSendMessageW on Windows.
DesktopNotice& system_desktop_notice();

}  // namespace nocto
