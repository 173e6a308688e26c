/*
 * Holds Windows processes by HANDLE and waits for them together with an optional wake event.
 * hold_id opens a process directly; hold_named goes through a snapshot of the process list, opens
 * each match and checks it again through its handle. wait puts the handles of the processes first
 * and the wake event last, then turns the index the system reports back into a position. What is
 * passed to wait must come from this same watch, since it is cast to the classes here.
 */
#include "os/process/process_watch.hpp"

#include "base/unique_resource.hpp"
#include "base/utf16.hpp"
#include "os/errors/windows_error.hpp"
#include "os/errors/windows_error_api.hpp"
#include "os/process/held_process_handle.hpp"
#include "os/process/windows_wait_slots.hpp"

#include <windows.h>

#include <algorithm>
#include <tlhelp32.h>
#include <utility>

namespace nocto {

namespace {

// OpenProcess and CreateEventW return null when they fail, so null is the empty value here.
struct HandlePolicy {
  using Value = HANDLE;
  static Value invalid() { return nullptr; }
  static void close(Value handle) { (void)::CloseHandle(handle); }
};
using OwnedHandle = UniqueResource<HandlePolicy>;

// CreateToolhelp32Snapshot fails with INVALID_HANDLE_VALUE, not null, so a snapshot needs a policy
// of its own for the test after the call to work.
struct SnapshotPolicy {
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) { (void)::CloseHandle(handle); }
};
using OwnedSnapshot = UniqueResource<SnapshotPolicy>;

// Enough to wait for the process and to read its image's name; a protected
// process grants both.
constexpr DWORD kAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

class HandleProcess final : public HeldProcess {
 public:
  HandleProcess(std::uint64_t id, std::string name, OwnedHandle handle)
      : HeldProcess(id, std::move(name)), handle_(std::move(handle)) {}
  HANDLE handle() const { return handle_.get(); }

 private:
  OwnedHandle handle_;
};

class EventWakeSignal final : public WakeSignal {
 public:
  explicit EventWakeSignal(OwnedHandle event) : event_(std::move(event)) {}
  // Setting an event that is already set changes nothing, so raise may be called more than once.
  void raise() override { (void)::SetEvent(event_.get()); }
  HANDLE handle() const { return event_.get(); }

 private:
  OwnedHandle event_;
};

// Reads the calling thread's last error, so it must run before another system call replaces it.
std::string last_error_text() {
  return last_windows_error(win32::system_error_api()).text();
}

// A process handle is signalled once its process ends; the zero timeout makes this a test, not a
// wait. The handle needs SYNCHRONIZE access.
bool has_ended(HANDLE process) {
  return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// C:\tools\app.exe gives app.exe; a path without a separator comes back whole.
std::u16string last_component(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// The file name of the process's image, read through its handle, so that it
// is the name of the process held and not of whatever has its id now.
std::optional<std::u16string> image_name(HANDLE process) {
  wchar_t path[32768];
  DWORD size = sizeof path / sizeof path[0];
  if (::QueryFullProcessImageNameW(process, 0, path, &size) == FALSE) {
    return std::nullopt;
  }
  // On success, size has changed from the buffer's room to the length of the path without its NUL.
  return last_component(std::u16string_view(reinterpret_cast<const char16_t*>(path), size));
}

// Compares code units without regard to case and independently of the locale; the lengths are
// passed, so neither text needs a NUL.
bool same_name(std::u16string_view a, std::u16string_view b) {
  return ::CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// An image name as tasklist's "imagename eq" takes it, in any letter case;
// the name without ".exe" finds it too.
bool name_matches(std::u16string_view image, std::u16string_view name) {
  if (same_name(image, name)) {
    return true;
  }
  // The name app finds APP.EXE here, while app.exe has already matched it above.
  const std::u16string with_extension = std::u16string(name) + u".exe";
  return same_name(image, with_extension);
}

ProcessHoldError failed(std::string reason) {
  return {ProcessHoldError::Kind::failed, std::move(reason)};
}

class WindowsProcessWatch final : public ProcessWatch {
 public:
  std::uint64_t own_id() const override { return ::GetCurrentProcessId(); }

  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> hold_id(std::uint64_t id) override {
    // The cast to DWORD below would cut a larger id down to another process's: 4294967300 would
    // become 4.
    if (id > 0xFFFFFFFF) {
      return make_err(ProcessHoldError{});
    }
    OwnedHandle handle(::OpenProcess(kAccess, FALSE, static_cast<DWORD>(id)));
    if (!handle) {
      // ERROR_INVALID_PARAMETER: no process has that id.
      if (::GetLastError() == ERROR_INVALID_PARAMETER) {
        return make_err(ProcessHoldError{});
      }
      return make_err(failed(last_error_text()));
    }
    // A process object stays as long as someone has a handle to it, so opening can succeed for a
    // process that has already ended.
    if (has_ended(handle.get())) {
      return make_err(ProcessHoldError{});
    }
    // A name that cannot be read does not fail the hold; it is left empty.
    const std::optional<std::u16string> image = image_name(handle.get());
    std::string name = image ? utf16_to_utf8_replacing_surrogates(*image) : std::string();
    return std::unique_ptr<HeldProcess>(
        std::make_unique<HandleProcess>(id, std::move(name), std::move(handle)));
  }

  Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> hold_named(
      std::string_view name) override {
    const std::u16string wanted = utf8_to_utf16(name);
    OwnedSnapshot snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
      return make_err(failed(last_error_text()));
    }
    std::vector<std::unique_ptr<HeldProcess>> held;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more != FALSE;
         more = ::Process32NextW(snapshot.get(), &entry)) {
      const std::u16string listed(reinterpret_cast<const char16_t*>(entry.szExeFile));
      // The name is compared before the process is opened, so that an unrelated process that
      // denies access does not fail the search. Id 0 is the idle process, which cannot be opened.
      if (entry.th32ProcessID == self || entry.th32ProcessID == 0 ||
          !name_matches(listed, wanted)) {
        continue;
      }
      OwnedHandle handle(::OpenProcess(kAccess, FALSE, entry.th32ProcessID));
      if (!handle) {
        if (::GetLastError() == ERROR_INVALID_PARAMETER) {
          continue;  // ended since the snapshot
        }
        // One match that cannot be opened, for lack of access for instance, fails the whole
        // search, and those held so far are let go.
        return make_err(
            failed("process " + std::to_string(entry.th32ProcessID) + ": " + last_error_text()));
      }
      // Checked again through the handle: the id may have gone to another
      // process since the snapshot was taken.
      const std::optional<std::u16string> image = image_name(handle.get());
      // An unreadable image name does not rule the process out: the name from the snapshot then
      // stands, and is the one stored below.
      if ((image && !name_matches(*image, wanted)) || has_ended(handle.get())) {
        continue;
      }
      held.push_back(std::make_unique<HandleProcess>(
          entry.th32ProcessID, utf16_to_utf8_replacing_surrogates(image ? *image : listed),
          std::move(handle)));
    }
    return held;
  }

  // As many as the countdown's wait has room for beside its own handles
  // (this watch's own wait needs one, for the wake signal).
  std::size_t wait_capacity() const override { return kWindowsAwaitedCapacity; }

  Result<std::unique_ptr<WakeSignal>, std::string> make_wake_signal() override {
    // Manual reset: once raised, it stays raised.
    OwnedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
      return make_err(last_error_text());
    }
    return std::unique_ptr<WakeSignal>(std::make_unique<EventWakeSignal>(std::move(event)));
  }

  Result<ProcessWaitEnd, std::string> wait(
      std::span<HeldProcess* const> processes, WakeSignal* wake,
      std::optional<std::chrono::nanoseconds> timeout) override {
    std::vector<HANDLE> handles;
    handles.reserve(processes.size() + 1);
    for (HeldProcess* process : processes) {
      handles.push_back(static_cast<HandleProcess*>(process)->handle());
    }
    // Last, so that the index of each process handle is also its position in processes.
    if (wake != nullptr) {
      handles.push_back(static_cast<EventWakeSignal*>(wake)->handle());
    }
    DWORD milliseconds = INFINITE;
    if (timeout) {
      // Rounded up, so that the wait never ends before its time.
      const std::int64_t ms = (std::max<std::int64_t>(timeout->count(), 0) + 999'999) / 1'000'000;
      // 1,500,000 ns becomes 2 ms, and zero or less becomes 0, which only tests the handles. The
      // cap, about 49.7 days, keeps a long timeout from becoming INFINITE, which means no limit.
      milliseconds = static_cast<DWORD>(std::min<std::int64_t>(ms, INFINITE - 1));
    }
    // The call takes 1 to MAXIMUM_WAIT_OBJECTS handles, so with no processes there must be a wake
    // signal.
    const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                  handles.data(), FALSE, milliseconds);
    ProcessWaitEnd end;
    if (result == WAIT_FAILED) {
      return make_err(last_error_text());
    }
    // With several handles signalled the call reports the lowest index, so one wait lists at most
    // one process, and an ended process comes before the wake signal. The wake signal's index and
    // WAIT_TIMEOUT both fall outside this range and leave ended empty.
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + processes.size()) {
      end.ended.push_back(result - WAIT_OBJECT_0);
    }
    return end;
  }
};

}  // namespace

// The handle still belongs to process: the caller must not close it, nor use it after process is
// gone.
std::intptr_t held_process_waitable(const HeldProcess& process) {
  return reinterpret_cast<std::intptr_t>(static_cast<const HandleProcess&>(process).handle());
}

ProcessWatch& system_process_watch() {
  static WindowsProcessWatch watch;
  return watch;
}

}  // namespace nocto
