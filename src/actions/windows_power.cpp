#include "actions/windows_power.hpp"

#include "base/utf16.hpp"
#include "os/errors/windows_error.hpp"

#include <string>

namespace nocto {

namespace {

using win32::Handle;

Err<std::string> failure(win32::PowerApi& api) {
  return make_err(last_windows_error(api).text());
}

// Enables SeShutdownPrivilege in the token; false when a call failed, with
// GetLastError still telling why. A successful AdjustTokenPrivileges is taken
// at its word even when Windows did not assign the privilege: the request
// that follows then fails and says why.
bool enable_shutdown_privilege(win32::PowerApi& api, Handle token) {
  static constexpr char16_t kShutdownPrivilege[] = u"SeShutdownPrivilege";
  win32::TokenPrivileges privileges;
  if (!api.lookup_privilege_value(nullptr, kShutdownPrivilege, &privileges.privileges[0].luid)) {
    return false;
  }
  privileges.privilege_count = 1;
  privileges.privileges[0].attributes = win32::kSePrivilegeEnabled;
  return api.adjust_token_privileges(token, false, &privileges, 0, nullptr, nullptr);
}

// A planned shutdown or restart. With reason 0 Windows records an unplanned
// one, may write a system-state file first (which delays it) and, on a
// server, asks at the next logon why the system went down.
constexpr std::uint32_t kPlannedReason =
    win32::kShtdnReasonMajorOther | win32::kShtdnReasonMinorOther | win32::kShtdnReasonFlagPlanned;

// Shutdown and restart go through InitiateShutdownW rather than
// ExitWindowsEx, which, called by anyone but the interactive user (a task
// that Task Scheduler runs whether the user is logged on or not), can succeed
// without shutting anything down.
//
// Grace period 0: the countdown was the warning. SHUTDOWN_FORCE_OTHERS is
// never given: it would log other users off without asking them, and without
// it the request fails with ERROR_SHUTDOWN_USERS_LOGGED_ON while someone else
// is logged on. SHUTDOWN_FORCE_SELF is not given either: applications in this
// session are asked to close in the normal way, so one that refuses can still
// hold the shutdown off after the request has been accepted. InitiateShutdownW
// has no counterpart of EWX_FORCEIFHUNG; its only forcing flags are those two.
Status<std::string> initiate_shutdown(win32::PowerApi& api, std::uint32_t flags,
                                      std::string_view reason) {
  // Without a message, event 1074 says only that Nocto shut the machine
  // down, not for which plan.
  const std::u16string message = utf8_to_utf16(reason);
  const std::uint32_t error = api.initiate_shutdown(
      nullptr, message.empty() ? nullptr : message.c_str(), 0, flags, kPlannedReason);
  if (error != 0) {
    return make_err(windows_error(api, error).text());
  }
  return Ok{};
}

Status<std::string> log_off(win32::PowerApi& api) {
  // No EWX_FORCE: applications are asked to close in the normal way, and
  // only one that does not answer at all (hung) is ended. The reason is not
  // used for a logoff.
  if (!api.exit_windows_ex(win32::kEwxLogoff | win32::kEwxForceIfHung, 0)) {
    return failure(api);
  }
  return Ok{};
}

// SetSuspendState(FALSE, ...) asks for S3, which a machine built for Modern
// Standby (S0 low-power idle) does not have: there the request fails or
// does something else, so sleep is refused before anything is asked for.
// When the capabilities cannot be read, the request is made as always.
bool lacks_sleep_state(win32::PowerApi& api) {
  win32::PowerCapabilities capabilities;
  if (!api.get_pwr_capabilities(&capabilities)) {
    return false;
  }
  return capabilities.aoac && !capabilities.system_s3;
}

}  // namespace

Status<std::string> execute_windows_power_action(win32::PowerApi& api, PowerAction action,
                                                 std::string_view reason) {
  if (action == PowerAction::sleep && lacks_sleep_state(api)) {
    return make_err(std::string(kNoSleepStateText));
  }

  Handle raw_token = nullptr;
  const bool opened = api.open_process_token(
      api.get_current_process(), win32::kTokenAdjustPrivileges | win32::kTokenQuery, &raw_token);
  // Closed when the action has been requested.
  const win32::UniqueHandle<win32::PowerApi> token = win32::own_handle(api, raw_token);
  if (!opened) {
    return failure(api);
  }

  if (action == PowerAction::shutdown || action == PowerAction::restart) {
    // Shutting down and restarting need the privilege.
    if (!enable_shutdown_privilege(api, token.get().value)) {
      return failure(api);
    }
  } else if (action == PowerAction::hibernate || action == PowerAction::sleep) {
    // SetSuspendState wants the privilege too. Suspending has always been
    // attempted without it, and works so on many machines, so a failure here
    // does not stop the request: if it matters, the request fails and says
    // so with its own message.
    (void)enable_shutdown_privilege(api, token.get().value);
  }

  switch (action) {
    case PowerAction::hibernate:
      if (!api.set_suspend_state(true, true, false)) {
        return make_err(std::string("Failed to hibernate system"));
      }
      return Ok{};
    case PowerAction::sleep:
      if (!api.set_suspend_state(false, true, false)) {
        return make_err(std::string("Failed to put system to sleep"));
      }
      return Ok{};
    case PowerAction::shutdown:
      return initiate_shutdown(api, win32::kShutdownPoweroff, reason);
    case PowerAction::restart:
      return initiate_shutdown(api, win32::kShutdownRestart, reason);
    case PowerAction::logoff:
      return log_off(api);
    case PowerAction::lock:
      if (!api.lock_work_station()) {
        return failure(api);
      }
      return Ok{};
  }
  return make_err(std::string("Unknown power action"));
}

}  // namespace nocto
