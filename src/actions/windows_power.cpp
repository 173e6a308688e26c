#include "actions/windows_power.hpp"

#include "os/windows_error.hpp"

namespace nocto {

namespace {

using win32::Handle;

Err<std::string> failure(win32::PowerApi& api) {
  return make_err(last_windows_error(api).text());
}

// Shutting down and restarting need SeShutdownPrivilege enabled in the token.
// A successful AdjustTokenPrivileges is taken at its word even when Windows
// did not assign the privilege: the request that follows then fails and says
// why.
Status<std::string> enable_shutdown_privilege(win32::PowerApi& api, Handle token) {
  static constexpr char16_t kShutdownPrivilege[] = u"SeShutdownPrivilege";
  win32::TokenPrivileges privileges;
  if (!api.lookup_privilege_value(nullptr, kShutdownPrivilege, &privileges.privileges[0].luid)) {
    return failure(api);
  }
  privileges.privilege_count = 1;
  privileges.privileges[0].attributes = win32::kSePrivilegeEnabled;
  if (!api.adjust_token_privileges(token, false, &privileges, 0, nullptr, nullptr)) {
    return failure(api);
  }
  return Ok{};
}

Status<std::string> exit_windows(win32::PowerApi& api, std::uint32_t flags) {
  // No EWX_FORCE: applications are asked to close in the normal way.
  if (!api.exit_windows_ex(flags, 0)) {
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
    Status<std::string> enabled = enable_shutdown_privilege(api, token.get().value);
    if (!enabled) {
      return enabled;
    }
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
      return exit_windows(api, win32::kEwxShutdown | win32::kEwxPoweroff);
    case PowerAction::restart:
      return exit_windows(api, win32::kEwxReboot);
    case PowerAction::logoff:
      return exit_windows(api, win32::kEwxLogoff);
    case PowerAction::lock:
      if (!api.lock_work_station()) {
        return failure(api);
      }
      return Ok{};
  }
  return make_err(std::string("Unknown power action"));
}

}  // namespace nocto
