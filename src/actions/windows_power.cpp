#include "actions/windows_power.hpp"

#include "base/outside_text.hpp"
#include "base/utf16.hpp"
#include "os/errors/windows_error.hpp"

#include <string>
#include <utility>
#include <vector>

namespace nocto {

namespace {

using win32::Handle;

Err<std::string> failure(win32::PowerApi& api) {
  return make_err(last_windows_error(api).text());
}

constexpr char16_t kShutdownPrivilege[] = u"SeShutdownPrivilege";

// Enables SeShutdownPrivilege in the token; false when it is not enabled,
// with GetLastError still telling why. AdjustTokenPrivileges also succeeds
// for a token that does not hold the privilege, and says that it assigned
// nothing only through GetLastError (ERROR_NOT_ALL_ASSIGNED).
bool enable_shutdown_privilege(win32::PowerApi& api, Handle token) {
  win32::TokenPrivileges privileges;
  if (!api.lookup_privilege_value(nullptr, kShutdownPrivilege, &privileges.privileges[0].luid)) {
    return false;
  }
  privileges.privilege_count = 1;
  privileges.privileges[0].attributes = win32::kSePrivilegeEnabled;
  return api.adjust_token_privileges(token, false, &privileges, 0, nullptr, nullptr) &&
         api.get_last_error() != win32::kErrorNotAllAssigned;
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
// Grace period 0: the countdown was the warning. Without force, neither
// forcing flag is given: SHUTDOWN_FORCE_OTHERS would log other users off
// without asking them (without it the request fails with
// ERROR_SHUTDOWN_USERS_LOGGED_ON while someone else is logged on), and
// without SHUTDOWN_FORCE_SELF applications in this session are asked to close
// in the normal way, so one that refuses can still hold the shutdown off
// after the request has been accepted. With force, both: whoever asked for it
// has said that nothing open may stand in the way. InitiateShutdownW has no
// counterpart of EWX_FORCEIFHUNG; its only forcing flags are those two.
Status<std::string> initiate_shutdown(win32::PowerApi& api, std::uint32_t flags, bool force,
                                      std::string_view reason) {
  if (force) {
    flags |= win32::kShutdownForceOthers | win32::kShutdownForceSelf;
  }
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

Status<std::string> log_off(win32::PowerApi& api, bool force) {
  // Without force, no EWX_FORCE: applications are asked to close in the
  // normal way, and only one that does not answer at all (hung) is ended.
  // With it, every one is ended without being asked. The reason is not used
  // for a logoff.
  const std::uint32_t flags =
      win32::kEwxLogoff | (force ? win32::kEwxForce : win32::kEwxForceIfHung);
  if (!api.exit_windows_ex(flags, 0)) {
    return failure(api);
  }
  return Ok{};
}

// Whether the machine has a sleep state that SetSuspendState(FALSE, ...) can
// enter: S1, S2 or S3, the deepest of them.
bool has_sleep_state(const win32::PowerCapabilities& capabilities) {
  return capabilities.system_s1 || capabilities.system_s2 || capabilities.system_s3;
}

// A machine built for Modern Standby (S0 low-power idle) and without any of
// those states: there the request fails or does something else, so sleep is
// refused before anything is asked for. When the capabilities cannot be
// read, the request is made as always.
bool lacks_sleep_state(win32::PowerApi& api) {
  win32::PowerCapabilities capabilities;
  if (!api.get_pwr_capabilities(&capabilities)) {
    return false;
  }
  return capabilities.aoac && !has_sleep_state(capabilities);
}

// A suspend request that failed: its fixed text, and why, as Windows says.
Err<std::string> suspend_failure(win32::PowerApi& api, std::string_view fixed) {
  return make_err(std::string(fixed) + ": " + last_windows_error(api).text());
}

const std::string_view kNoCheck = "Could not check in advance that the action can run: ";

// Whether the token holds SeShutdownPrivilege (enabled or not: the action
// enables it); nullopt when that cannot be read, with the reason in why.
std::optional<bool> holds_shutdown_right(win32::PowerApi& api, std::string& why) {
  Handle raw_token = nullptr;
  const bool opened =
      api.open_process_token(api.get_current_process(), win32::kTokenQuery, &raw_token);
  const win32::UniqueHandle<win32::PowerApi> token = win32::own_handle(api, raw_token);
  win32::Luid wanted;
  std::vector<win32::Luid> held;
  if (!opened || !api.lookup_privilege_value(nullptr, kShutdownPrivilege, &wanted) ||
      !api.get_token_privileges(token.get().value, &held)) {
    why = last_windows_error(api).text();
    return std::nullopt;
  }
  for (const win32::Luid& luid : held) {
    if (luid.low_part == wanted.low_part && luid.high_part == wanted.high_part) {
      return true;
    }
  }
  return false;
}

// The users signed in to sessions other than this process's, by name.
std::optional<std::string> others_signed_in(win32::PowerApi& api, std::uint32_t own_session) {
  std::vector<win32::SessionEntry> sessions;
  if (!api.enumerate_sessions(&sessions)) {
    return std::nullopt;
  }
  std::string names;
  for (const win32::SessionEntry& session : sessions) {
    if (session.id == own_session || session.user.empty() ||
        (session.state != win32::kWtsActive && session.state != win32::kWtsDisconnected)) {
      continue;
    }
    if (!names.empty()) {
      names += ", ";
    }
    names += terminal_safe(utf16_to_utf8_replacing_surrogates(session.user));
  }
  return names;
}

// On battery, Modern Standby ends a program's hold on the machine a few
// minutes after the sleep timeout, and the countdown freezes in standby.
void warn_of_battery(win32::PowerApi& api, const ActionPlan& plan,
                     const win32::PowerCapabilities* capabilities, Preflight& found) {
  std::uint8_t ac_line = 0;
  if (plan.waits && capabilities != nullptr && capabilities->aoac &&
      api.get_ac_line_status(&ac_line) && ac_line == win32::kAcLineOffline) {
    found.warnings.push_back(
        "This machine uses Modern Standby and runs on battery: Windows may put it into standby "
        "during the countdown, and the action would then come late or not at all; keep it on AC "
        "power");
  }
}

}  // namespace

Preflight check_windows_power_action(win32::PowerApi& api, const ActionPlan& plan) {
  const PowerAction action = plan.action;
  Preflight found;
  const auto refuse = [&](std::string_view cause, std::string_view fix) {
    found.refusal = refusal_line(action, cause, fix);
    return found;
  };

  std::uint32_t session = 0;
  const bool session_known = api.process_id_to_session_id(api.get_current_process_id(), &session);
  if (!session_known) {
    found.warnings.push_back(std::string(kNoCheck) + last_windows_error(api).text());
  }

  if (action == PowerAction::lock || action == PowerAction::logoff) {
    // Session 0 has no user's desktop: LockWorkStation reports success and
    // locks nothing, ExitWindowsEx only sends the notifications.
    if (session_known && session == 0) {
      return refuse(
          "Nocto runs in session 0 (a service, or a task run whether the user is "
          "logged on or not), which has no user's desktop",
          "run the task as the user, only when they are logged on");
    }
    win32::PowerCapabilities capabilities;
    const bool capable = plan.waits && api.get_pwr_capabilities(&capabilities);
    warn_of_battery(api, plan, capable ? &capabilities : nullptr, found);
    return found;
  }

  std::string why;
  const std::optional<bool> right = holds_shutdown_right(api, why);
  if (!right) {
    found.warnings.push_back(std::string(kNoCheck) + why);
  } else if (!*right) {
    return refuse(
        "this account does not have the right to shut down the system "
        "(SeShutdownPrivilege)",
        "run Nocto as an account that has it (\"Shut down the system\" in the local "
        "security policy)");
  }

  win32::PowerCapabilities capabilities;
  const bool capable = api.get_pwr_capabilities(&capabilities);
  if (!capable && (action == PowerAction::hibernate || action == PowerAction::sleep)) {
    found.warnings.push_back(std::string(kNoCheck) + last_windows_error(api).text());
  }
  if (capable && action == PowerAction::hibernate) {
    if (!capabilities.system_s4) {
      return refuse("this machine has no hibernation state (S4)",
                    "choose sleep or shutdown instead");
    }
    if (!capabilities.hiber_file_present) {
      return refuse("hibernation is turned off",
                    "turn it on with \"powercfg /hibernate on\" as an administrator");
    }
  }
  if (capable && action == PowerAction::sleep && !has_sleep_state(capabilities)) {
    if (capabilities.aoac) {
      return refuse(kNoSleepStateText, "choose hibernate or shutdown instead");
    }
    return refuse("this machine has no sleep state (S1 to S3)",
                  "choose hibernate or shutdown instead");
  }

  if ((action == PowerAction::shutdown || action == PowerAction::restart) && !plan.force &&
      session_known) {
    const std::optional<std::string> others = others_signed_in(api, session);
    if (!others) {
      found.warnings.push_back(std::string(kNoCheck) + last_windows_error(api).text());
    } else if (!others->empty()) {
      return refuse(
          "other users are signed in (" + *others + "), and Windows refuses while they are",
          "add --force to sign them out without asking them, or wait until they "
          "have signed out");
    }
  }

  warn_of_battery(api, plan, capable ? &capabilities : nullptr, found);
  return found;
}

Status<std::string> execute_windows_power_action(win32::PowerApi& api, PowerAction action,
                                                 bool force, std::string_view reason) {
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
        return suspend_failure(api, "Failed to hibernate system");
      }
      return Ok{};
    case PowerAction::sleep:
      if (!api.set_suspend_state(false, true, false)) {
        return suspend_failure(api, "Failed to put system to sleep");
      }
      return Ok{};
    case PowerAction::shutdown:
      return initiate_shutdown(api, win32::kShutdownPoweroff, force, reason);
    case PowerAction::restart:
      return initiate_shutdown(api, win32::kShutdownRestart, force, reason);
    case PowerAction::logoff:
      return log_off(api, force);
    case PowerAction::lock:
      if (!api.lock_work_station()) {
        return failure(api);
      }
      return Ok{};
  }
  return make_err(std::string("Unknown power action"));
}

}  // namespace nocto
