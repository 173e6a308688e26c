#include "os/process/process_watch.hpp"

#include "os/errors/system_error_calls_win32.hpp"
#include "os/process/held_process_handle.hpp"
#include "os/process/windows_process_watch.hpp"

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tlhelp32.h>
#include <vector>

namespace nocto {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");
static_assert(win32::kSynchronize == SYNCHRONIZE);
static_assert(win32::kProcessQueryLimitedInformation == PROCESS_QUERY_LIMITED_INFORMATION);
static_assert(win32::kErrorInvalidParameter == ERROR_INVALID_PARAMETER);
static_assert(win32::kWaitObject0 == WAIT_OBJECT_0);
static_assert(win32::kWaitTimeout == WAIT_TIMEOUT);
static_assert(win32::kWaitFailed == WAIT_FAILED);
static_assert(win32::kInfinite == INFINITE);
static_assert(win32::kMaximumWaitObjects == MAXIMUM_WAIT_OBJECTS);

const wchar_t* wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// The process seam, each call forwarded to the system.
class SystemProcessApi final : public win32::SystemErrorCalls<win32::ProcessApi> {
 public:
  std::uint32_t get_current_process_id() override { return ::GetCurrentProcessId(); }

  bool snapshot_processes(std::vector<win32::ProcessEntry>& entries) override {
    const win32::UniqueHandle<ProcessApi> snapshot =
        win32::own_handle<ProcessApi>(*this, ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
      return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    BOOL more = ::Process32FirstW(snapshot.get().value, &entry);
    for (; more != FALSE; more = ::Process32NextW(snapshot.get().value, &entry)) {
      entries.push_back({entry.th32ProcessID,
                         std::u16string(reinterpret_cast<const char16_t*>(entry.szExeFile))});
    }
    // The walk ends with ERROR_NO_MORE_FILES; anything else cut it short.
    return ::GetLastError() == ERROR_NO_MORE_FILES;
  }

  win32::Handle open_process(std::uint32_t desired_access, std::uint32_t id) override {
    return ::OpenProcess(desired_access, FALSE, id);
  }

  bool query_full_process_image_name(win32::Handle process, std::u16string& path) override {
    // The longest path Windows gives, in UTF-16 code units.
    path.resize(32768);
    auto size = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process, 0, reinterpret_cast<wchar_t*>(path.data()), &size) ==
        FALSE) {
      path.clear();
      return false;
    }
    path.resize(size);
    return true;
  }

  std::uint32_t wait_for_multiple_objects(std::span<const win32::Handle> handles,
                                          std::uint32_t milliseconds) override {
    return ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                    milliseconds);
  }

  win32::Handle create_event(bool manual_reset, bool initial_state) override {
    return ::CreateEventW(nullptr, manual_reset ? TRUE : FALSE, initial_state ? TRUE : FALSE,
                          nullptr);
  }

  bool set_event(win32::Handle event) override { return ::SetEvent(event) != FALSE; }

  bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) override {
    return ::CompareStringOrdinal(wide(a.data()), static_cast<int>(a.size()), wide(b.data()),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  }

  bool close_handle(win32::Handle handle) override { return ::CloseHandle(handle) != FALSE; }
};

}  // namespace

// Never destroyed: a process still held while static objects are torn down
// after main has returned is let go through it.
ProcessWatch& system_process_watch() {
  static SystemProcessApi& api = *new SystemProcessApi;
  static WindowsProcessWatch& watch = *new WindowsProcessWatch(api);
  return watch;
}

std::intptr_t held_process_waitable(const HeldProcess& process) {
  return reinterpret_cast<std::intptr_t>(WindowsProcessWatch::handle_of(process));
}

}  // namespace nocto
