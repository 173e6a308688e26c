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

namespace nocto {

namespace win32 {

// Values of the Windows headers for these calls.
inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbIconWarning = 0x00000030;
inline constexpr std::uint32_t kMbTopmost = 0x00040000;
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

// Shows a notice as a message box with an OK button and a warning icon, on
// top of other windows, for the timeout given, and returns at once.
class WindowsDesktopNotice final : public DesktopNotice {
 public:
  explicit WindowsDesktopNotice(win32::SessionMessageApi& api) : api_(api) {}
  bool show(const std::string& title, const std::string& body,
            std::chrono::seconds timeout) override;
  bool reaches_another_session() override;

 private:
  win32::SessionMessageApi& api_;
};

}  // namespace nocto
