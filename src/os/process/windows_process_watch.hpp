#pragma once

// The Windows process watch: processes found in a Toolhelp snapshot or by
// id, held by handle, and one wait on all of them and the wake event, over a
// narrow seam (portable logic, tested on every platform).

#include "os/errors/windows_error_api.hpp"
#include "os/process/process_watch.hpp"
#include "os/win32/handles.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

namespace win32 {

// Values of the Windows headers that these calls pass or return.
inline constexpr std::uint32_t kSynchronize = 0x00100000;
inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x00001000;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kWaitObject0 = 0x00000000;
inline constexpr std::uint32_t kWaitTimeout = 0x00000102;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr std::size_t kMaximumWaitObjects = 64;

// One process of a snapshot, as PROCESSENTRY32W names it.
struct ProcessEntry {
  std::uint32_t id = 0;
  // szExeFile: the executable's file name, without its folder.
  std::u16string exe_file;
};

// The calls that find, hold and wait for other processes.
class ProcessApi : public ErrorApi {
 public:
  virtual std::uint32_t get_current_process_id() = 0;
  // CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0) read from
  // Process32FirstW to the last Process32NextW: every process it lists, in
  // its order. False when no snapshot could be taken or read
  // (get_last_error tells why).
  virtual bool snapshot_processes(std::vector<ProcessEntry>& entries) = 0;
  // OpenProcess, not inheritable: the handle, or null.
  virtual Handle open_process(std::uint32_t desired_access, std::uint32_t id) = 0;
  // QueryFullProcessImageNameW in the Win32 form: the full path of the
  // process's image into path; false on failure.
  virtual bool query_full_process_image_name(Handle process, std::u16string& path) = 0;
  // WaitForMultipleObjects(count, handles, FALSE, milliseconds): the
  // position of the first handle signalled (from kWaitObject0),
  // kWaitTimeout or kWaitFailed.
  virtual std::uint32_t wait_for_multiple_objects(std::span<const Handle> handles,
                                                  std::uint32_t milliseconds) = 0;
  // CreateEventW, unnamed, with the default security: the handle, or null.
  virtual Handle create_event(bool manual_reset, bool initial_state) = 0;
  virtual bool set_event(Handle event) = 0;
  // CompareStringOrdinal(a, b, TRUE) == CSTR_EQUAL: the same text in the
  // system's upper-case table, as file names compare.
  virtual bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) = 0;
  virtual bool close_handle(Handle handle) = 0;
};

}  // namespace win32

// Holds processes by a handle that may be waited on and names its image
// (SYNCHRONIZE and PROCESS_QUERY_LIMITED_INFORMATION, which a protected
// process grants too); one wait takes them all and the wake event, as many
// as the countdown's own wait has room for.
class WindowsProcessWatch final : public ProcessWatch {
 public:
  explicit WindowsProcessWatch(win32::ProcessApi& api) : api_(api) {}

  std::uint64_t own_id() const override;
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> hold_id(std::uint64_t id) override;
  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> hold_named(
      std::string_view name) override;
  std::size_t wait_capacity() const override;
  Result<std::unique_ptr<WakeSignal>, std::string> make_wake_signal() override;
  Result<ProcessWaitEnd, std::string> wait(
      std::span<HeldProcess* const> processes, WakeSignal* wake,
      std::optional<std::chrono::nanoseconds> timeout) override;

  // The handle a process this watch holds is waited on by.
  static win32::Handle handle_of(const HeldProcess& process);

 private:
  win32::ProcessApi& api_;
};

}  // namespace nocto
