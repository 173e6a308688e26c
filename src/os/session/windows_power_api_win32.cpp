// The power seam, each call forwarded unchanged to the system.

#include "os/session/windows_power_api.hpp"

#include "os/errors/system_error_calls_win32.hpp"
#include "os/win32/system_function_win32.hpp"

#include <windows.h>

#include <cstddef>
#include <powrprof.h>
#include <utility>
#include <vector>
#include <wtsapi32.h>

namespace nocto::win32 {

// wide() reinterprets char16_t pointers as wchar_t pointers, which needs units of the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");
static_assert(sizeof(Luid) == sizeof(LUID));
// The caller's buffer_length is passed on for a TOKEN_PRIVILEGES although it was measured for the
// seam's struct, so both must have the same size.
static_assert(sizeof(TokenPrivileges) == sizeof(TOKEN_PRIVILEGES));
// MinGW-w64's SYSTEM_POWER_CAPABILITIES still has three spare bytes where the
// Windows SDK has Hiberboot, WakeAlarmPresent and AoAc: AoAc is the last of
// them, the byte just before DiskSpinDown.
static_assert(offsetof(SYSTEM_POWER_CAPABILITIES, spare2) + 3 ==
              offsetof(SYSTEM_POWER_CAPABILITIES, DiskSpinDown));

namespace {

// Null stays null, so optional names and messages can be left out by passing nullptr.
const wchar_t* wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// Keeps no data of its own: each method converts the arguments, makes the call and converts the
// result. Functions fetched through system_function are looked up at each call, and one that is
// not found is reported as an ordinary failure. Where results go through a local Windows struct,
// the caller's output is written only after success, except in adjust_token_privileges.
class SystemPowerApi final : public SystemErrorCalls<PowerApi> {
 public:
  Handle get_current_process() override { return ::GetCurrentProcess(); }

  bool open_process_token(Handle process, std::uint32_t desired_access, Handle* token) override {
    return ::OpenProcessToken(process, desired_access, token) != FALSE;
  }

  bool lookup_privilege_value(const char16_t* system_name, const char16_t* name,
                              Luid* luid) override {
    LUID value{};
    if (::LookupPrivilegeValueW(wide(system_name), wide(name), &value) == FALSE) {
      return false;
    }
    luid->low_part = value.LowPart;
    luid->high_part = value.HighPart;
    return true;
  }

  bool adjust_token_privileges(Handle token, bool disable_all_privileges,
                               const TokenPrivileges* new_state, std::uint32_t buffer_length,
                               TokenPrivileges* previous_state,
                               std::uint32_t* return_length) override {
    // Room for one entry only, as in the seam's struct, so privilege_count must not exceed 1.
    // new_state is read without a check and must not be null.
    TOKEN_PRIVILEGES state{};
    state.PrivilegeCount = new_state->privilege_count;
    state.Privileges[0].Luid.LowPart = new_state->privileges[0].luid.low_part;
    state.Privileges[0].Luid.HighPart = new_state->privileges[0].luid.high_part;
    state.Privileges[0].Attributes = new_state->privileges[0].attributes;
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    const BOOL ok =
        ::AdjustTokenPrivileges(token, disable_all_privileges ? TRUE : FALSE, &state, buffer_length,
                                previous_state != nullptr ? &previous : nullptr,
                                return_length != nullptr ? &length : nullptr);
    if (previous_state != nullptr) {
      previous_state->privilege_count = previous.PrivilegeCount;
      previous_state->privileges[0].luid.low_part = previous.Privileges[0].Luid.LowPart;
      previous_state->privileges[0].luid.high_part = previous.Privileges[0].Luid.HighPart;
      previous_state->privileges[0].attributes = previous.Privileges[0].Attributes;
    }
    if (return_length != nullptr) {
      *return_length = length;
    }
    // True does not yet mean that the privilege was granted: the caller must also check the last
    // error for kErrorNotAllAssigned. Nothing after the call above makes another Windows call that
    // could overwrite it.
    return ok != FALSE;
  }

  bool set_suspend_state(bool hibernate, bool force, bool wakeup_events_disabled) override {
    const auto set_suspend_state =
        system_function<decltype(&::SetSuspendState)>(L"powrprof.dll", "SetSuspendState");
    return set_suspend_state != nullptr &&
           set_suspend_state(hibernate ? TRUE : FALSE, force ? TRUE : FALSE,
                             wakeup_events_disabled ? TRUE : FALSE) != FALSE;
  }

  bool exit_windows_ex(std::uint32_t flags, std::uint32_t reason) override {
    const auto exit_windows_ex =
        system_function<decltype(&::ExitWindowsEx)>(L"user32.dll", "ExitWindowsEx");
    return exit_windows_ex != nullptr && exit_windows_ex(flags, reason) != FALSE;
  }

  // The code is returned as it comes, so 0 is success here, the opposite of the bool methods.
  std::uint32_t initiate_shutdown(const char16_t* machine_name, const char16_t* message,
                                  std::uint32_t grace_period, std::uint32_t flags,
                                  std::uint32_t reason) override {
    // InitiateShutdownW takes non-const strings but does not write to them.
    return ::InitiateShutdownW(const_cast<wchar_t*>(wide(machine_name)),
                               const_cast<wchar_t*>(wide(message)), grace_period, flags, reason);
  }

  bool get_pwr_capabilities(PowerCapabilities* capabilities) override {
    const auto get_pwr_capabilities =
        system_function<decltype(&::GetPwrCapabilities)>(L"powrprof.dll", "GetPwrCapabilities");
    SYSTEM_POWER_CAPABILITIES system{};
    if (get_pwr_capabilities == nullptr || get_pwr_capabilities(&system) == FALSE) {
      return false;
    }
    capabilities->system_s1 = system.SystemS1 != FALSE;
    capabilities->system_s2 = system.SystemS2 != FALSE;
    capabilities->system_s3 = system.SystemS3 != FALSE;
    capabilities->system_s4 = system.SystemS4 != FALSE;
    capabilities->hiber_file_present = system.HiberFilePresent != FALSE;
    // The last of the three spare bytes: with spare2 at offset n and DiskSpinDown at n + 3, as
    // asserted above, index 2 is the byte at n + 2.
    capabilities->aoac = system.spare2[2] != FALSE;
    return true;
  }

  bool get_token_privileges(Handle token, std::vector<Luid>* privileges) override {
    // Asked once for the size, then for the list.
    DWORD size = 0;
    (void)::GetTokenInformation(token, ::TokenPrivileges, nullptr, 0, &size);
    // The first call is expected to fail for want of a buffer, so its result is ignored and the
    // size tells whether it worked. Less than a DWORD could not even hold PrivilegeCount.
    if (size < sizeof(DWORD)) {
      return false;
    }
    std::vector<unsigned char> buffer(size);
    // If the list has grown since the size was asked for, this fails and the caller's vector stays
    // as it was.
    if (::GetTokenInformation(token, ::TokenPrivileges, buffer.data(), size, &size) == FALSE) {
      return false;
    }
    // Privileges is declared with one element, but the buffer holds PrivilegeCount of them: three
    // privileges take 4 + 3 * 12 = 40 bytes.
    const auto* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    privileges->clear();
    for (DWORD i = 0; i < list->PrivilegeCount; ++i) {
      const LUID& luid = list->Privileges[i].Luid;
      privileges->push_back(Luid{luid.LowPart, luid.HighPart});
    }
    return true;
  }

  std::uint32_t get_current_process_id() override { return ::GetCurrentProcessId(); }

  bool process_id_to_session_id(std::uint32_t process_id, std::uint32_t* session_id) override {
    // DWORD is unsigned long, a different type from std::uint32_t though equally wide, so the
    // caller's pointer cannot be passed directly.
    DWORD id = 0;
    if (::ProcessIdToSessionId(process_id, &id) == FALSE) {
      return false;
    }
    *session_id = id;
    return true;
  }

  bool enumerate_sessions(std::vector<SessionEntry>* sessions) override {
    const auto enumerate = system_function<decltype(&::WTSEnumerateSessionsW)>(
        L"wtsapi32.dll", "WTSEnumerateSessionsW");
    const auto query = system_function<decltype(&::WTSQuerySessionInformationW)>(
        L"wtsapi32.dll", "WTSQuerySessionInformationW");
    const auto free_memory =
        system_function<decltype(&::WTSFreeMemory)>(L"wtsapi32.dll", "WTSFreeMemory");
    // All three are required before anything is allocated: without WTSFreeMemory the list could
    // not be given back.
    if (enumerate == nullptr || query == nullptr || free_memory == nullptr) {
      return false;
    }
    WTS_SESSION_INFOW* list = nullptr;
    DWORD count = 0;
    // Windows requires 0 for the reserved argument and 1 for the version.
    if (enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count) == FALSE) {
      return false;
    }
    sessions->clear();
    for (DWORD i = 0; i < count; ++i) {
      SessionEntry entry{list[i].SessionId, static_cast<std::uint32_t>(list[i].State), {}};
      LPWSTR user = nullptr;
      DWORD bytes = 0;
      // A failed name query does not fail the whole listing: the session is still added, with an
      // empty user.
      if (query(WTS_CURRENT_SERVER_HANDLE, list[i].SessionId, WTSUserName, &user, &bytes) !=
              FALSE &&
          user != nullptr) {
        // Copies the text up to its terminator, which must happen before the buffer is freed.
        entry.user = reinterpret_cast<const char16_t*>(user);
        free_memory(user);
      }
      sessions->push_back(std::move(entry));
    }
    // Only after the loop, which reads list[i] on each pass.
    free_memory(list);
    return true;
  }

  bool get_ac_line_status(std::uint8_t* ac_line_status) override {
    SYSTEM_POWER_STATUS status{};
    // An unknown state (255) is still a success and is passed on, so callers must not take true to
    // mean that the power source is known.
    if (::GetSystemPowerStatus(&status) == FALSE) {
      return false;
    }
    *ac_line_status = status.ACLineStatus;
    return true;
  }

  bool lock_work_station() override {
    const auto lock_work_station =
        system_function<decltype(&::LockWorkStation)>(L"user32.dll", "LockWorkStation");
    // LockWorkStation works asynchronously: true means that locking was started, not that the
    // screen is locked already.
    return lock_work_station != nullptr && lock_work_station() != FALSE;
  }

  bool close_handle(Handle handle) override { return ::CloseHandle(handle) != FALSE; }
};

}  // namespace

// One object for the whole program, built on the first call; callers borrow it and must not delete
// it.
PowerApi& system_power_api() {
  static SystemPowerApi api;
  return api;
}

}  // namespace nocto::win32
