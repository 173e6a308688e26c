#include "actions/windows_power.hpp"

#include "os/windows_error.hpp"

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
// server, asks at the next logon why the system went down. Logoff ignores the
// reason.
constexpr std::uint32_t kPlannedReason =
    win32::kShtdnReasonMajorOther | win32::kShtdnReasonMinorOther | win32::kShtdnReasonFlagPlanned;

Status<std::string> exit_windows(win32::PowerApi& api, std::uint32_t flags, std::uint32_t reason) {
  // No EWX_FORCE: applications are asked to close in the normal way.
  if (!api.exit_windows_ex(flags, reason)) {
    return failure(api);
  }
  return Ok{};
}

}  // namespace

Status<std::string> execute_windows_power_action(win32::PowerApi& api, PowerAction action) {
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
      return exit_windows(api, win32::kEwxShutdown | win32::kEwxPoweroff, kPlannedReason);
    case PowerAction::restart:
      return exit_windows(api, win32::kEwxReboot, kPlannedReason);
    case PowerAction::logoff:
      return exit_windows(api, win32::kEwxLogoff, 0);
    case PowerAction::lock:
      if (!api.lock_work_station()) {
        return failure(api);
      }
      return Ok{};
  }
  return make_err(std::string("Unknown power action"));
}

}  // namespace nocto
