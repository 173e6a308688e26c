#pragma once

// Recording fakes of the Windows seams: every call is written to one log as
// a line with its arguments, so a test states the exact sequence of calls.

#include "os/mounts/windows_volume_api.hpp"
#include "os/session/windows_power_api.hpp"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nocto::testing {

inline std::string hex(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

inline std::string ascii(const char16_t* text) {
  if (text == nullptr) {
    return "null";
  }
  std::string out = "\"";
  for (; *text != 0; ++text) {
    out += *text < 0x80 ? static_cast<char>(*text) : '?';
  }
  return out + "\"";
}

inline std::string pointer(const void* p) {
  return p == nullptr ? "null" : hex(reinterpret_cast<std::uintptr_t>(p));
}

inline win32::Handle handle_of(std::uintptr_t value) {
  return reinterpret_cast<win32::Handle>(value);
}

// GetLastError and FormatMessageW on top of one of the Windows seams.
// Messages are looked up by code; a code without one makes FormatMessageW
// fail.
template <class Api>
class RecordingErrorApi : public Api {
 public:
  std::uint32_t get_last_error() override {
    log.push_back("GetLastError()");
    return last_error;
  }

  std::uint32_t format_message(std::uint32_t flags, const void* source, std::uint32_t message_id,
                               std::uint32_t language_id, char16_t** buffer, std::uint32_t size,
                               void* arguments) override {
    log.push_back("FormatMessageW(" + hex(flags) + ", " + pointer(source) + ", " + hex(message_id) +
                  ", " + std::to_string(language_id) + ", " + std::to_string(size) + ", " +
                  pointer(arguments) + ")");
    auto it = messages.find(message_id);
    if (it == messages.end()) {
      return 0;
    }
    // A fresh allocation, as Windows makes, so a double free or a leak shows.
    char16_t* memory = new char16_t[it->second.size() + 1];
    it->second.copy(memory, it->second.size());
    memory[it->second.size()] = 0;
    allocated.insert(memory);
    *buffer = memory;
    return static_cast<std::uint32_t>(it->second.size());
  }

  void local_free(void* memory) override {
    log.push_back("LocalFree()");
    auto* p = static_cast<char16_t*>(memory);
    if (allocated.erase(p) == 0) {
      log.push_back("LocalFree of memory not allocated by FormatMessageW");
      return;
    }
    delete[] p;
  }

  ~RecordingErrorApi() override {
    for (char16_t* p : allocated) {
      delete[] p;
    }
  }

  std::vector<std::string> log;
  std::uint32_t last_error = 0;
  std::map<std::uint32_t, std::u16string> messages;
  std::set<char16_t*> allocated;
};

// The token, privilege, power, logoff and lock calls. Each one succeeds
// unless its name is in fail; the process and token handles are fixed
// values. What a request would do to the machine is written to effects, as
// Windows documents it: ExitWindowsEx shuts down or restarts only for the
// interactive user, and succeeds without doing so for anyone else (a task
// run whether the user is logged on or not); InitiateShutdownW acts either
// way. AdjustTokenPrivileges succeeds also for a token without the shutdown
// right, and tells only through GetLastError that it assigned nothing.
using FakeErrorApi = RecordingErrorApi<win32::ErrorApi>;

class FakePowerApi final : public RecordingErrorApi<win32::PowerApi> {
 public:
  static constexpr std::uintptr_t kProcess = 0xFFFF;  // the pseudo-handle's low bits
  static constexpr std::uintptr_t kToken = 0x7A;
  static constexpr win32::Luid kShutdownLuid{0x13, 0x2};

  win32::Handle get_current_process() override {
    log.push_back("GetCurrentProcess()");
    return handle_of(kProcess);
  }

  bool open_process_token(win32::Handle process, std::uint32_t desired_access,
                          win32::Handle* token) override {
    log.push_back("OpenProcessToken(" + pointer(process) + ", " + hex(desired_access) + ")");
    if (fails("OpenProcessToken")) {
      return false;
    }
    *token = handle_of(kToken);
    return true;
  }

  bool lookup_privilege_value(const char16_t* system_name, const char16_t* name,
                              win32::Luid* luid) override {
    log.push_back("LookupPrivilegeValueW(" + ascii(system_name) + ", " + ascii(name) + ")");
    if (fails("LookupPrivilegeValueW")) {
      return false;
    }
    *luid = kShutdownLuid;
    return true;
  }

  bool adjust_token_privileges(win32::Handle token, bool disable_all_privileges,
                               const win32::TokenPrivileges* new_state, std::uint32_t buffer_length,
                               win32::TokenPrivileges* previous_state,
                               std::uint32_t* return_length) override {
    const win32::LuidAndAttributes& p = new_state->privileges[0];
    log.push_back("AdjustTokenPrivileges(" + pointer(token) + ", " +
                  std::to_string(disable_all_privileges) + ", {count " +
                  std::to_string(new_state->privilege_count) + ", luid " + hex(p.luid.high_part) +
                  ":" + hex(p.luid.low_part) + ", attributes " + hex(p.attributes) + "}, " +
                  std::to_string(buffer_length) + ", " + pointer(previous_state) + ", " +
                  pointer(return_length) + ")");
    if (fails("AdjustTokenPrivileges")) {
      return false;
    }
    left_by_success_ = shutdown_right ? kErrorSuccess : kErrorNotAllAssigned;
    return true;
  }

  // What a failing call left, or what the last successful
  // AdjustTokenPrivileges did, whichever came later.
  std::uint32_t get_last_error() override {
    const std::uint32_t failed = RecordingErrorApi::get_last_error();
    return left_by_success_.value_or(failed);
  }

  bool set_suspend_state(bool hibernate, bool force, bool wakeup_events_disabled) override {
    log.push_back("SetSuspendState(" + std::to_string(hibernate) + ", " + std::to_string(force) +
                  ", " + std::to_string(wakeup_events_disabled) + ")");
    if (fails("SetSuspendState")) {
      return false;
    }
    effects.push_back(hibernate ? "hibernate" : "sleep");
    return true;
  }

  bool exit_windows_ex(std::uint32_t flags, std::uint32_t reason) override {
    log.push_back("ExitWindowsEx(" + hex(flags) + ", " + hex(reason) + ")");
    if (fails("ExitWindowsEx")) {
      return false;
    }
    if (interactive) {
      const std::uint32_t type = flags & 0x0000000Bu;  // EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF
      effects.push_back(type == 0 ? "log off" : type == 0x2 ? "restart" : "power off");
    }
    return true;
  }

  std::uint32_t initiate_shutdown(const char16_t* machine_name, const char16_t* message,
                                  std::uint32_t grace_period, std::uint32_t flags,
                                  std::uint32_t reason) override {
    log.push_back("InitiateShutdownW(" + ascii(machine_name) + ", " + ascii(message) + ", " +
                  std::to_string(grace_period) + ", " + hex(flags) + ", " + hex(reason) + ")");
    if (fails("InitiateShutdownW")) {
      return shutdown_error;
    }
    effects.push_back((flags & 0x4u) != 0 ? "restart" : "power off");
    return 0;
  }

  bool get_pwr_capabilities(win32::PowerCapabilities* capabilities) override {
    log.push_back("GetPwrCapabilities()");
    if (fails("GetPwrCapabilities")) {
      return false;
    }
    capabilities->system_s1 = system_s1;
    capabilities->system_s2 = system_s2;
    capabilities->system_s3 = system_s3;
    capabilities->system_s4 = system_s4;
    capabilities->hiber_file_present = hiber_file_present;
    capabilities->aoac = aoac;
    return true;
  }

  bool get_token_privileges(win32::Handle token, std::vector<win32::Luid>* privileges) override {
    log.push_back("GetTokenInformation(" + pointer(token) + ", TokenPrivileges)");
    if (fails("GetTokenInformation")) {
      return false;
    }
    privileges->assign({win32::Luid{0x17, 0x0}});
    if (shutdown_right) {
      privileges->push_back(kShutdownLuid);
    }
    return true;
  }

  std::uint32_t get_current_process_id() override {
    log.push_back("GetCurrentProcessId()");
    return kProcessId;
  }

  bool process_id_to_session_id(std::uint32_t process_id, std::uint32_t* id) override {
    log.push_back("ProcessIdToSessionId(" + std::to_string(process_id) + ")");
    if (fails("ProcessIdToSessionId")) {
      return false;
    }
    *id = session_id;
    return true;
  }

  bool enumerate_sessions(std::vector<win32::SessionEntry>* list) override {
    log.push_back("WTSEnumerateSessionsW()");
    if (fails("WTSEnumerateSessionsW")) {
      return false;
    }
    *list = sessions;
    return true;
  }

  bool get_ac_line_status(std::uint8_t* ac_line_status) override {
    log.push_back("GetSystemPowerStatus()");
    if (fails("GetSystemPowerStatus")) {
      return false;
    }
    *ac_line_status = ac_line;
    return true;
  }

  bool lock_work_station() override {
    log.push_back("LockWorkStation()");
    if (fails("LockWorkStation")) {
      return false;
    }
    effects.push_back("lock");
    return true;
  }

  bool close_handle(win32::Handle handle) override {
    log.push_back("CloseHandle(" + pointer(handle) + ")");
    return true;
  }

  bool fails(const std::string& call) {
    if (fail.count(call) == 0) {
      return false;
    }
    left_by_success_.reset();
    return true;
  }

  std::set<std::string> fail;
  // What a failing InitiateShutdownW returns.
  std::uint32_t shutdown_error = 0;
  // Whether this process belongs to the interactive user.
  bool interactive = true;
  // The sleep states, hibernation and Modern Standby (AoAc), each on its
  // own: any combination can be set.
  bool system_s3 = true;
  bool system_s1 = false;
  bool system_s2 = false;
  bool system_s4 = true;
  bool hiber_file_present = true;
  bool aoac = false;
  // Whether the token holds SeShutdownPrivilege; without it,
  // AdjustTokenPrivileges succeeds with ERROR_NOT_ALL_ASSIGNED.
  bool shutdown_right = true;
  static constexpr std::uint32_t kProcessId = 4242;
  std::uint32_t session_id = 1;
  // WTSEnumerateSessionsW's answer: the services' session 0 and this one.
  std::vector<win32::SessionEntry> sessions{{0, 4, u""}, {1, 0, u"ada"}};
  // ACLineStatus: on mains power.
  std::uint8_t ac_line = 1;
  std::vector<std::string> effects;

 private:
  static constexpr std::uint32_t kErrorSuccess = 0;
  static constexpr std::uint32_t kErrorNotAllAssigned = 1300;
  std::optional<std::uint32_t> left_by_success_;
};

// GetLogicalDrives, CreateFileW, FlushFileBuffers and CloseHandle. Opens
// succeed unless the path and access are listed in refused; each successful
// open returns a new handle; a flush fails for the paths and accesses listed
// in flush_fails.
class FakeVolumeApi final : public win32::VolumeApi {
 public:
  struct Open {
    std::string path;
    std::uint32_t access;
    bool operator<(const Open& o) const {
      return path != o.path ? path < o.path : access < o.access;
    }
  };

  std::uint32_t get_logical_drives() override {
    log.push_back("GetLogicalDrives()");
    return mask;
  }

  win32::Handle create_file(const char16_t* path, std::uint32_t desired_access,
                            std::uint32_t share_mode, const void* security_attributes,
                            std::uint32_t creation_disposition, std::uint32_t flags_and_attributes,
                            win32::Handle template_file) override {
    const std::string name = ascii(path);
    log.push_back("CreateFileW(" + name + ", " + hex(desired_access) + ", " + hex(share_mode) +
                  ", " + pointer(security_attributes) + ", " + hex(creation_disposition) + ", " +
                  hex(flags_and_attributes) + ", " + pointer(template_file) + ")");
    auto refusal = refused.find(Open{name, desired_access});
    if (refusal != refused.end()) {
      return refusal->second;
    }
    const std::uintptr_t handle = next_handle_++;
    open_[handle] = Open{name, desired_access};
    return handle_of(handle);
  }

  bool flush_file_buffers(win32::Handle handle) override {
    auto it = open_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == open_.end()) {
      log.push_back("FlushFileBuffers(handle not open)");
      return false;
    }
    log.push_back("FlushFileBuffers(" + it->second.path + ", " + hex(it->second.access) + ")");
    return flush_fails.count(it->second) == 0;
  }

  bool close_handle(win32::Handle handle) override {
    auto it = open_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == open_.end()) {
      log.push_back("CloseHandle(handle not open)");
      return false;
    }
    log.push_back("CloseHandle(" + it->second.path + ", " + hex(it->second.access) + ")");
    open_.erase(it);
    return true;
  }

  std::size_t open_handles() const { return open_.size(); }

  std::vector<std::string> log;
  std::uint32_t mask = 0;
  // What CreateFileW returns for a refused open (INVALID_HANDLE_VALUE or null).
  std::map<Open, win32::Handle> refused;
  std::set<Open> flush_fails;

 private:
  std::uintptr_t next_handle_ = 0x100;
  std::map<std::uintptr_t, Open> open_;
};

}  // namespace nocto::testing
