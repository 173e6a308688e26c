#pragma once

// The desktop notice on Windows: a message box that the terminal services
// show in a user's session (WTSSendMessageW), without waiting for it to be
// answered. Portable logic over a narrow seam, tested on every platform.

#include "os/session/desktop_notice.hpp"
#include "os/win32/handles.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

namespace win32 {

// Values of the Windows headers for these calls.
inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbCancelTryContinue = 0x00000006;
inline constexpr std::uint32_t kMbIconWarning = 0x00000030;
inline constexpr std::uint32_t kMbTopmost = 0x00040000;
// The answers of a message box with those buttons, and of one that timed out
// or was not waited for.
inline constexpr std::uint32_t kIdCancel = 2;
inline constexpr std::uint32_t kIdTryAgain = 10;
inline constexpr std::uint32_t kIdContinue = 11;
inline constexpr std::uint32_t kIdTimeout = 32000;
inline constexpr std::uint32_t kIdAsync = 32001;
// What WTSGetActiveConsoleSessionId gives while no session is attached to
// the physical console.
inline constexpr std::uint32_t kNoSession = 0xFFFFFFFF;
// The session of services and of tasks run as SYSTEM: it has no desktop
// anyone sees.
inline constexpr std::uint32_t kServicesSession = 0;

// The calls that find a session and show a message in it.
class SessionMessageApi {
 public:
  virtual ~SessionMessageApi() = default;
  virtual std::uint32_t get_current_process_id() = 0;
  virtual bool process_id_to_session_id(std::uint32_t process_id, std::uint32_t* session_id) = 0;
  virtual std::uint32_t wts_get_active_console_session_id() = 0;
  // WTSSendMessageW on WTS_CURRENT_SERVER_HANDLE; the lengths are in bytes.
  // False as well when wtsapi32 cannot be loaded.
  virtual bool wts_send_message(std::uint32_t session_id, const char16_t* title,
                                std::uint32_t title_bytes, const char16_t* message,
                                std::uint32_t message_bytes, std::uint32_t style,
                                std::uint32_t timeout_seconds, std::uint32_t* response,
                                bool wait) = 0;
};

}  // namespace win32

// Which session a notice goes to: the one Nocto runs in, unless that is the
// services' session (Task Scheduler running it as SYSTEM), where nobody would
// see it; then the session at the physical console. Nothing when there is
// none to show it in.
std::optional<std::uint32_t> notice_session(win32::SessionMessageApi& api);

// A message box's buttons cannot be given labels of their own: the asked
// notice has Cancel, Try Again and Continue, and this line under the body
// says what they do.
inline constexpr std::string_view kButtonsHelp =
    "Cancel: call it off. Try Again: postpone it by 10 minutes. Continue: let it go ahead.";

// The answer for what a message box with Cancel, Try Again and Continue
// returned. Closing the box (its X, or Esc) is Cancel, as in every message
// box with that button.
NoticeAnswer notice_answer(std::uint32_t response);

// Shows a notice as a message box with a warning icon, on top of other
// windows, for the timeout given: show returns at once, with an OK button;
// ask waits for one of its three buttons, on the caller's thread.
class WindowsDesktopNotice final : public DesktopNotice {
 public:
  explicit WindowsDesktopNotice(win32::SessionMessageApi& api) : api_(api) {}
  bool show(const std::string& title, const std::string& body,
            std::chrono::seconds timeout) override;
  bool reaches_another_session() override;
  NoticeAnswer ask(const std::string& title, const std::string& body,
                   std::chrono::seconds timeout) override;
  // A message box cannot be taken down from outside: it stays until it is
  // answered or times out, and its answer then changes nothing.
  bool withdraw() override { return false; }
  void rearm() override {}

 private:
  win32::SessionMessageApi& api_;
};

}  // namespace nocto
