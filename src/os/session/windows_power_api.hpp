#pragma once

// The Windows calls that power actions, volume flushes and error texts are
// made of, as narrow seams. The logic over them is plain C++ that builds and
// runs anywhere, so the exact calls and arguments are unit-tested on any host;
// the real implementation (win32_api_win32.cpp) forwards each call
// unchanged to <windows.h>.

#include <cstdint>

#include "base/unique_resource.hpp"

namespace nocto::win32 {

// A Windows HANDLE.
using Handle = void*;

inline Handle invalid_handle_value() {
  return reinterpret_cast<Handle>(~std::uintptr_t{0});
}

// Whether a handle a call returned is one: Windows calls report "no handle"
// as null or as INVALID_HANDLE_VALUE, depending on the call.
inline bool is_valid_handle(Handle handle) {
  return handle != nullptr && handle != invalid_handle_value();
}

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
inline constexpr std::uint32_t kEwxForceIfHung = 0x00000010;
inline constexpr std::uint32_t kShutdownForceOthers = 0x00000001;
inline constexpr std::uint32_t kShutdownForceSelf = 0x00000002;
inline constexpr std::uint32_t kShutdownRestart = 0x00000004;
inline constexpr std::uint32_t kShutdownPoweroff = 0x00000008;
inline constexpr std::uint32_t kShtdnReasonMajorOther = 0x00000000;
inline constexpr std::uint32_t kShtdnReasonMinorOther = 0x00000000;
inline constexpr std::uint32_t kShtdnReasonFlagPlanned = 0x80000000;
inline constexpr std::uint32_t kFormatMessageAllocateBuffer = 0x00000100;
inline constexpr std::uint32_t kFormatMessageIgnoreInserts = 0x00000200;
inline constexpr std::uint32_t kFormatMessageFromSystem = 0x00001000;
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kFileShareRead = 0x00000001;
inline constexpr std::uint32_t kFileShareWrite = 0x00000002;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileAttributeNormal = 0x00000080;

// Every BOOL result is reported as true when it was nonzero.

// The two fields of SYSTEM_POWER_CAPABILITIES that tell whether the machine
// can sleep in S3: SystemS3, and AoAc (always on, always connected: Modern
// Standby, S0 low-power idle).
struct PowerCapabilities {
  bool system_s3 = false;
  bool aoac = false;
};

// What it takes to turn a failed call into an error value.
class ErrorApi {
 public:
  virtual ~ErrorApi() = default;
  virtual std::uint32_t get_last_error() = 0;
  // FormatMessageW. With FORMAT_MESSAGE_ALLOCATE_BUFFER, *buffer receives
  // memory that local_free releases.
  virtual std::uint32_t format_message(std::uint32_t flags, const void* source,
                                       std::uint32_t message_id, std::uint32_t language_id,
                                       char16_t** buffer, std::uint32_t size, void* arguments) = 0;
  // LocalFree.
  virtual void local_free(void* memory) = 0;
};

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
  virtual bool lock_work_station() = 0;
  virtual bool close_handle(Handle handle) = 0;
};

// The drives and direct access to their volumes.
class VolumeApi {
 public:
  virtual ~VolumeApi() = default;
  virtual std::uint32_t get_logical_drives() = 0;
  // CreateFileW; the security attributes and the template are always null.
  virtual Handle create_file(const char16_t* path, std::uint32_t desired_access,
                             std::uint32_t share_mode, const void* security_attributes,
                             std::uint32_t creation_disposition, std::uint32_t flags_and_attributes,
                             Handle template_file) = 0;
  virtual bool flush_file_buffers(Handle handle) = 0;
  virtual bool close_handle(Handle handle) = 0;
};

// Owners for what the seams hand out. The value is kept together with the
// seam that gave it and is given back through that seam, so that a fake sees
// the close as well.
template <class Api, class T, auto Close>
struct SeamResourcePolicy {
  struct Value {
    Api* api = nullptr;
    T value = nullptr;
    friend bool operator==(const Value&, const Value&) = default;
  };
  static Value invalid() { return {}; }
  static void close(Value value) { (void)(value.api->*Close)(value.value); }
};

// A handle, closed with the seam's CloseHandle.
template <class Api>
using UniqueHandle = UniqueResource<SeamResourcePolicy<Api, Handle, &Api::close_handle>>;

// Owns what a call returned if it is a handle; an empty owner otherwise.
template <class Api>
UniqueHandle<Api> own_handle(Api& api, Handle handle) {
  if (!is_valid_handle(handle)) {
    return UniqueHandle<Api>();
  }
  return UniqueHandle<Api>({&api, handle});
}

// Memory that FormatMessageW allocated, released with LocalFree.
using UniqueLocalMemory =
    UniqueResource<SeamResourcePolicy<ErrorApi, char16_t*, &ErrorApi::local_free>>;

// Owns memory a call allocated; an empty owner for null.
inline UniqueLocalMemory own_local_memory(ErrorApi& api, char16_t* memory) {
  if (memory == nullptr) {
    return UniqueLocalMemory();
  }
  return UniqueLocalMemory({&api, memory});
}

// The real calls (Windows build only).
ErrorApi& system_error_api();
PowerApi& system_power_api();
VolumeApi& system_volume_api();

}  // namespace nocto::win32
