/*
 * Puts a notice in front of a user as a message box, through the terminal services calls of the
 * seam. Both show and ask first pick a session and give up when there is none, then convert the
 * UTF-8 text to UTF-16 and send it with its lengths in bytes. They differ in the wait: show
 * returns without an answer, while ask blocks and has the pressed button translated into a
 * NoticeAnswer.
 */
#include "os/session/windows_desktop_notice.hpp"

#include "base/utf16.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace nocto {

std::optional<std::uint32_t> notice_session(win32::SessionMessageApi& api) {
  std::uint32_t session = win32::kServicesSession;
  // A failed lookup and the services' session both fall through to the console. A process in
  // session 2 gives 2; one in session 0 gives 1 when session 1 is at the console.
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

// False also when the lookup fails. True does not promise that a console session exists, so show
// may still fail afterwards.
bool WindowsDesktopNotice::reaches_another_session() {
  std::uint32_t session = win32::kServicesSession;
  return api_.process_id_to_session_id(api_.get_current_process_id(), &session) &&
         session == win32::kServicesSession;
}

namespace {

std::uint32_t box_seconds(std::chrono::seconds timeout) {
  // At least 1, because WTSSendMessageW takes a timeout of 0 as no timeout at all. Clamping comes
  // before the cast: 4294967296 seconds would otherwise wrap to 0, and -5 to a huge wait.
  return static_cast<std::uint32_t>(std::clamp<std::chrono::seconds::rep>(
      timeout.count(), 1, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

NoticeAnswer notice_answer(std::uint32_t response) {
  switch (response) {
    case win32::kIdCancel:
      return NoticeAnswer::cancel;
    case win32::kIdTryAgain:
      return NoticeAnswer::postpone;
    default:
      // Continue, a timeout, or anything else: the plan goes on.
      return NoticeAnswer::none;
  }
}

bool WindowsDesktopNotice::show(const std::string& title, const std::string& body,
                                std::chrono::seconds timeout) {
  const std::optional<std::uint32_t> session = notice_session(api_);
  if (!session) {
    return false;
  }
  // Named variables, so that the buffers behind c_str() live through the call. The terminator is
  // not counted in the lengths: "Nocto" is 10 bytes.
  const std::u16string wide_title = utf8_to_utf16(title);
  const std::u16string wide_body = utf8_to_utf16(body);
  std::uint32_t response = 0;
  // Not waiting: the call returns as soon as the box is up (IDASYNC), and
  // the box closes by itself when the timeout runs out.
  return api_.wts_send_message(*session, wide_title.c_str(),
                               static_cast<std::uint32_t>(wide_title.size() * sizeof(char16_t)),
                               wide_body.c_str(),
                               static_cast<std::uint32_t>(wide_body.size() * sizeof(char16_t)),
                               win32::kMbOk | win32::kMbIconWarning | win32::kMbTopmost,
                               box_seconds(timeout), &response, false);
}

NoticeAnswer WindowsDesktopNotice::ask(const std::string& title, const std::string& body,
                                       std::chrono::seconds timeout) {
  const std::optional<std::uint32_t> session = notice_session(api_);
  if (!session) {
    return NoticeAnswer::none;
  }
  const std::u16string wide_title = utf8_to_utf16(title);
  const std::u16string wide_body = utf8_to_utf16(body + "\n\n" + std::string(kButtonsHelp));
  std::uint32_t response = 0;
  // Waiting, on the caller's thread, until a button is pressed or the box
  // times out (IDTIMEOUT).
  if (!api_.wts_send_message(
          *session, wide_title.c_str(),
          static_cast<std::uint32_t>(wide_title.size() * sizeof(char16_t)), wide_body.c_str(),
          static_cast<std::uint32_t>(wide_body.size() * sizeof(char16_t)),
          win32::kMbCancelTryContinue | win32::kMbIconWarning | win32::kMbTopmost,
          box_seconds(timeout), &response, true)) {
    // A box that could not be shown counts like one nobody answered, so a failure here never
    // cancels or postpones the plan.
    return NoticeAnswer::none;
  }
  return notice_answer(response);
}

}  // namespace nocto
