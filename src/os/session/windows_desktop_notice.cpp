#include "os/session/windows_desktop_notice.hpp"

#include "base/utf16.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace nocto {

std::optional<std::uint32_t> notice_session(win32::SessionMessageApi& api) {
  std::uint32_t session = win32::kServicesSession;
  if (api.process_id_to_session_id(api.get_current_process_id(), &session) &&
      session != win32::kServicesSession) {
    return session;
  }
  const std::uint32_t console = api.wts_get_active_console_session_id();
  if (console == win32::kNoSession || console == win32::kServicesSession) {
    return std::nullopt;
  }
  return console;
}

bool WindowsDesktopNotice::reaches_another_session() {
  std::uint32_t session = win32::kServicesSession;
  return api_.process_id_to_session_id(api_.get_current_process_id(), &session) &&
         session == win32::kServicesSession;
}

bool WindowsDesktopNotice::show(const std::string& title, const std::string& body,
                                std::chrono::seconds timeout) {
  const std::optional<std::uint32_t> session = notice_session(api_);
  if (!session) {
    return false;
  }
  const std::u16string wide_title = utf8_to_utf16(title);
  const std::u16string wide_body = utf8_to_utf16(body);
  const auto seconds = static_cast<std::uint32_t>(std::clamp<std::chrono::seconds::rep>(
      timeout.count(), 1, std::numeric_limits<std::uint32_t>::max()));
  std::uint32_t response = 0;
  // Not waiting: the call returns as soon as the box is up (IDASYNC), and
  // the box closes by itself when the timeout runs out.
  return api_.wts_send_message(
      *session, wide_title.c_str(),
      static_cast<std::uint32_t>(wide_title.size() * sizeof(char16_t)), wide_body.c_str(),
      static_cast<std::uint32_t>(wide_body.size() * sizeof(char16_t)),
      win32::kMbOk | win32::kMbIconWarning | win32::kMbTopmost, seconds, &response, false);
}

}  // namespace nocto
