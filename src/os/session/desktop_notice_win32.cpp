// The desktop notice on Windows, each call forwarded to the system. wtsapi32
// is loaded only when a notice is shown: most runs never show one.

#include "os/session/desktop_notice.hpp"

#include "os/session/windows_desktop_notice.hpp"
#include "os/win32/system_function_win32.hpp"

#include <windows.h>

#include <wtsapi32.h>

namespace nocto {

namespace {

static_assert(win32::kMbOk == MB_OK);
static_assert(win32::kMbCancelTryContinue == MB_CANCELTRYCONTINUE);
static_assert(win32::kIdCancel == IDCANCEL);
static_assert(win32::kIdTryAgain == IDTRYAGAIN);
static_assert(win32::kIdContinue == IDCONTINUE);
static_assert(win32::kIdTimeout == IDTIMEOUT);
static_assert(win32::kIdAsync == IDASYNC);
static_assert(win32::kMbIconWarning == MB_ICONWARNING);
static_assert(win32::kMbTopmost == MB_TOPMOST);

class SystemSessionMessageApi final : public win32::SessionMessageApi {
 public:
  std::uint32_t get_current_process_id() override { return ::GetCurrentProcessId(); }

  bool process_id_to_session_id(std::uint32_t process_id, std::uint32_t* session_id) override {
    DWORD session = 0;
    if (::ProcessIdToSessionId(process_id, &session) == FALSE) {
      return false;
    }
    *session_id = session;
    return true;
  }

  std::uint32_t wts_get_active_console_session_id() override {
    return ::WTSGetActiveConsoleSessionId();
  }

  bool wts_send_message(std::uint32_t session_id, const char16_t* title, std::uint32_t title_bytes,
                        const char16_t* message, std::uint32_t message_bytes, std::uint32_t style,
                        std::uint32_t timeout_seconds, std::uint32_t* response,
                        bool wait) override {
    const auto send =
        system_function<decltype(&::WTSSendMessageW)>(L"wtsapi32.dll", "WTSSendMessageW");
    if (send == nullptr) {
      return false;
    }
    DWORD answer = 0;
    // The texts are only read.
    const BOOL sent = send(WTS_CURRENT_SERVER_HANDLE, session_id,
                           const_cast<LPWSTR>(reinterpret_cast<const wchar_t*>(title)), title_bytes,
                           const_cast<LPWSTR>(reinterpret_cast<const wchar_t*>(message)),
                           message_bytes, style, timeout_seconds, &answer, wait ? TRUE : FALSE);
    *response = answer;
    return sent != FALSE;
  }
};

}  // namespace

// Never destroyed: a notice may still be on its way from its own thread while
// the process ends.
DesktopNotice& system_desktop_notice() {
  static SystemSessionMessageApi& api = *new SystemSessionMessageApi;
  static WindowsDesktopNotice& notice = *new WindowsDesktopNotice(api);
  return notice;
}

}  // namespace nocto
