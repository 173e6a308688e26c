#pragma once

// The Windows calls that power, logoff and lock actions are made of, as a
// narrow seam. The logic over it is plain C++ that builds and runs anywhere,
// so the exact calls and arguments are unit-tested on any host; the real
// implementation (windows_power_api_win32.cpp) forwards each call unchanged
// to <windows.h>.

#include "os/errors/windows_error_api.hpp"
#include "os/win32/handles.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace nocto::win32 {

// LUID, LUID_AND_ATTRIBUTES and a TOKEN_PRIVILEGES with one entry, field for
// field.
struct Luid {
  std::uint32_t low_part = 0;
  std::int32_t high_part = 0;
};
struct LuidAndAttributes {
  Luid luid;
  std::uint32_t attributes = 0;
};
struct TokenPrivileges {
  std::uint32_t privilege_count = 0;
  LuidAndAttributes privileges[1];
};

// Values of the Windows headers that these calls pass.
inline constexpr std::uint32_t kTokenAdjustPrivileges = 0x0020;
inline constexpr std::uint32_t kTokenQuery = 0x0008;
inline constexpr std::uint32_t kSePrivilegeEnabled = 0x00000002;
inline constexpr std::uint32_t kEwxLogoff = 0x00000000;
inline constexpr std::uint32_t kEwxForce = 0x00000004;
inline constexpr std::uint32_t kEwxForceIfHung = 0x00000010;
inline constexpr std::uint32_t kShutdownForceOthers = 0x00000001;
inline constexpr std::uint32_t kShutdownForceSelf = 0x00000002;
inline constexpr std::uint32_t kShutdownRestart = 0x00000004;
inline constexpr std::uint32_t kShutdownPoweroff = 0x00000008;
inline constexpr std::uint32_t kShtdnReasonMajorOther = 0x00000000;
inline constexpr std::uint32_t kShtdnReasonMinorOther = 0x00000000;
inline constexpr std::uint32_t kShtdnReasonFlagPlanned = 0x80000000;
// What GetLastError gives after an AdjustTokenPrivileges that succeeded
// without assigning every privilege asked for.
inline constexpr std::uint32_t kErrorNotAllAssigned = 1300;

// Every BOOL result is reported as true when it was nonzero.

// The fields of SYSTEM_POWER_CAPABILITIES that tell which sleep states the
// machine has: SystemS1 to SystemS4, HiberFilePresent (hibernation turned
// on), and AoAc (always on, always connected: Modern Standby, S0 low-power
// idle).
struct PowerCapabilities {
  bool system_s1 = false;
  bool system_s2 = false;
  bool system_s3 = false;
  bool system_s4 = false;
  bool hiber_file_present = false;
  bool aoac = false;
};

// WTS_CONNECTSTATE_CLASS values of a session a user is signed in to: the
// one at the console, and one switched away from (fast user switching).
inline constexpr std::uint32_t kWtsActive = 0;
inline constexpr std::uint32_t kWtsDisconnected = 4;

// One session of WTSEnumerateSessionsW, with its user's name
// (WTSQuerySessionInformationW, WTSUserName; empty when none).
struct SessionEntry {
  std::uint32_t id = 0;
  std::uint32_t state = 0;
  std::u16string user;
};

// The field of SYSTEM_POWER_STATUS that says whether the machine runs on
// mains power: 0 offline (battery), 1 online, 255 unknown.
inline constexpr std::uint8_t kAcLineOffline = 0;

// The process token, the shutdown privilege, and the power, logoff and lock
// services.
class PowerApi : public ErrorApi {
 public:
  virtual Handle get_current_process() = 0;
  virtual bool open_process_token(Handle process, std::uint32_t desired_access, Handle* token) = 0;
  virtual bool lookup_privilege_value(const char16_t* system_name, const char16_t* name,
                                      Luid* luid) = 0;
  virtual bool adjust_token_privileges(Handle token, bool disable_all_privileges,
                                       const TokenPrivileges* new_state,
                                       std::uint32_t buffer_length, TokenPrivileges* previous_state,
                                       std::uint32_t* return_length) = 0;
  // SetSuspendState (its BOOLEAN result).
  virtual bool set_suspend_state(bool hibernate, bool force, bool wakeup_events_disabled) = 0;
  virtual bool exit_windows_ex(std::uint32_t flags, std::uint32_t reason) = 0;
  // InitiateShutdownW: ERROR_SUCCESS (0) or the error code itself; it does
  // not report through GetLastError.
  virtual std::uint32_t initiate_shutdown(const char16_t* machine_name, const char16_t* message,
                                          std::uint32_t grace_period, std::uint32_t flags,
                                          std::uint32_t reason) = 0;
  // GetPwrCapabilities (its BOOLEAN result); only the fields above are read.
  virtual bool get_pwr_capabilities(PowerCapabilities* capabilities) = 0;
  // GetTokenInformation(TokenPrivileges): the LUID of every privilege the
  // token holds, enabled or not.
  virtual bool get_token_privileges(Handle token, std::vector<Luid>* privileges) = 0;
  virtual std::uint32_t get_current_process_id() = 0;
  virtual bool process_id_to_session_id(std::uint32_t process_id, std::uint32_t* session_id) = 0;
  // WTSEnumerateSessionsW on this server, each session with its user.
  virtual bool enumerate_sessions(std::vector<SessionEntry>* sessions) = 0;
  // GetSystemPowerStatus's ACLineStatus.
  virtual bool get_ac_line_status(std::uint8_t* ac_line_status) = 0;
  virtual bool lock_work_station() = 0;
  virtual bool close_handle(Handle handle) = 0;
};

// The real calls (Windows build only).
PowerApi& system_power_api();

}  // namespace nocto::win32
