#include "os/process/windows_process_watch.hpp"

#include "base/utf16.hpp"
#include "os/errors/windows_error.hpp"
#include "os/process/windows_wait_slots.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace nocto {

namespace {

using OwnedHandle = win32::UniqueHandle<win32::ProcessApi>;

// Enough to wait for the process and to read its image's name; a protected
// process grants both.
constexpr std::uint32_t kAccess = win32::kSynchronize | win32::kProcessQueryLimitedInformation;

class WindowsHeldProcess final : public HeldProcess {
 public:
  WindowsHeldProcess(std::uint64_t id, std::string name, OwnedHandle handle)
      : HeldProcess(id, std::move(name)), handle_(std::move(handle)) {}
  win32::Handle handle() const { return handle_.get().value; }

 private:
  OwnedHandle handle_;
};

class EventWakeSignal final : public WakeSignal {
 public:
  explicit EventWakeSignal(OwnedHandle event) : event_(std::move(event)) {}
  void raise() override { (void)event_.get().api->set_event(event_.get().value); }
  win32::Handle handle() const { return event_.get().value; }

 private:
  OwnedHandle event_;
};

ProcessHoldError failed(std::string reason) {
  return {ProcessHoldError::Kind::failed, std::move(reason)};
}

bool has_ended(win32::ProcessApi& api, win32::Handle process) {
  return api.wait_for_multiple_objects(std::span<const win32::Handle>(&process, 1), 0) ==
         win32::kWaitObject0;
}

std::u16string last_component(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// The file name of the process's image, read through its handle, so that it
// is the name of the process held and not of whatever has its id now.
std::optional<std::u16string> image_name(win32::ProcessApi& api, win32::Handle process) {
  std::u16string path;
  if (!api.query_full_process_image_name(process, path)) {
    return std::nullopt;
  }
  return last_component(path);
}

// An image name as tasklist's "imagename eq" takes it, in any letter case;
// the name without ".exe" finds it too.
bool name_matches(win32::ProcessApi& api, std::u16string_view image, std::u16string_view name) {
  if (api.equal_ignoring_case(image, name)) {
    return true;
  }
  const std::u16string with_extension = std::u16string(name) + u".exe";
  return api.equal_ignoring_case(image, with_extension);
}

// A timeout in whole milliseconds, rounded up so that the wait never ends
// before its time; INFINITE is never reached but by no timeout at all.
std::uint32_t wait_milliseconds(std::optional<std::chrono::nanoseconds> timeout) {
  if (!timeout) {
    return win32::kInfinite;
  }
  const std::int64_t ns = std::max<std::int64_t>(timeout->count(), 0);
  const std::int64_t ms = ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, win32::kInfinite - 1));
}

}  // namespace

std::uint64_t WindowsProcessWatch::own_id() const {
  return api_.get_current_process_id();
}

Result<std::unique_ptr<HeldProcess>, ProcessHoldError> WindowsProcessWatch::hold_id(
    std::uint64_t id) {
  if (id > 0xFFFFFFFF) {
    return make_err(ProcessHoldError{});
  }
  OwnedHandle handle =
      win32::own_handle(api_, api_.open_process(kAccess, static_cast<std::uint32_t>(id)));
  if (!handle) {
    const std::uint32_t error = api_.get_last_error();
    // No process has that id.
    if (error == win32::kErrorInvalidParameter) {
      return make_err(ProcessHoldError{});
    }
    return make_err(failed(windows_error(api_, error).text()));
  }
  if (has_ended(api_, handle.get().value)) {
    return make_err(ProcessHoldError{});
  }
  const std::optional<std::u16string> image = image_name(api_, handle.get().value);
  std::string name = image ? utf16_to_utf8_replacing_surrogates(*image) : std::string();
  return std::unique_ptr<HeldProcess>(
      std::make_unique<WindowsHeldProcess>(id, std::move(name), std::move(handle)));
}

Result<std::vector<std::unique_ptr<HeldProcess>>, ProcessHoldError> WindowsProcessWatch::hold_named(
    std::string_view name) {
  const std::u16string wanted = utf8_to_utf16(name);
  std::vector<win32::ProcessEntry> entries;
  if (!api_.snapshot_processes(entries)) {
    return make_err(failed(last_windows_error(api_).text()));
  }
  const std::uint32_t self = api_.get_current_process_id();
  std::vector<std::unique_ptr<HeldProcess>> held;
  for (const win32::ProcessEntry& entry : entries) {
    // Id 0 is the idle process, which is no program.
    if (entry.id == self || entry.id == 0 || !name_matches(api_, entry.exe_file, wanted)) {
      continue;
    }
    OwnedHandle handle = win32::own_handle(api_, api_.open_process(kAccess, entry.id));
    if (!handle) {
      const std::uint32_t error = api_.get_last_error();
      if (error == win32::kErrorInvalidParameter) {
        continue;  // ended since the snapshot
      }
      return make_err(
          failed("process " + std::to_string(entry.id) + ": " + windows_error(api_, error).text()));
    }
    // Checked again through the handle: the id may have gone to another
    // process since the snapshot was taken.
    const std::optional<std::u16string> image = image_name(api_, handle.get().value);
    if ((image && !name_matches(api_, *image, wanted)) || has_ended(api_, handle.get().value)) {
      continue;
    }
    held.push_back(std::make_unique<WindowsHeldProcess>(
        entry.id, utf16_to_utf8_replacing_surrogates(image ? *image : entry.exe_file),
        std::move(handle)));
  }
  return held;
}

// The countdown waits for the processes in its own wait, which keeps some of
// the 64 handles for itself; a wait here would have room for one more.
std::size_t WindowsProcessWatch::wait_capacity() const {
  return kWindowsAwaitedCapacity;
}

Result<std::unique_ptr<WakeSignal>, std::string> WindowsProcessWatch::make_wake_signal() {
  // Manual reset: once raised, it stays raised.
  OwnedHandle event = win32::own_handle(api_, api_.create_event(true, false));
  if (!event) {
    return make_err(last_windows_error(api_).text());
  }
  return std::unique_ptr<WakeSignal>(std::make_unique<EventWakeSignal>(std::move(event)));
}

Result<ProcessWaitEnd, std::string> WindowsProcessWatch::wait(
    std::span<HeldProcess* const> processes, WakeSignal* wake,
    std::optional<std::chrono::nanoseconds> timeout) {
  std::vector<win32::Handle> handles;
  handles.reserve(processes.size() + 1);
  for (const HeldProcess* process : processes) {
    handles.push_back(handle_of(*process));
  }
  if (wake != nullptr) {
    handles.push_back(static_cast<EventWakeSignal*>(wake)->handle());
  }
  const std::uint32_t result = api_.wait_for_multiple_objects(handles, wait_milliseconds(timeout));
  if (result == win32::kWaitFailed) {
    return make_err(last_windows_error(api_).text());
  }
  ProcessWaitEnd end;
  const std::size_t count = processes.size();
  if (result - win32::kWaitObject0 >= count) {
    return end;  // woken, or timed out
  }
  // The wait names the first process that has ended; those after it that
  // have ended too are asked for at once, without waiting.
  std::size_t next = result - win32::kWaitObject0;
  for (;;) {
    end.ended.push_back(next);
    ++next;
    if (next == count) {
      break;
    }
    const std::uint32_t also = api_.wait_for_multiple_objects(
        std::span<const win32::Handle>(handles).subspan(next, count - next), 0);
    if (also - win32::kWaitObject0 >= count - next) {
      break;
    }
    next += also - win32::kWaitObject0;
  }
  return end;
}

win32::Handle WindowsProcessWatch::handle_of(const HeldProcess& process) {
  return static_cast<const WindowsHeldProcess&>(process).handle();
}

}  // namespace nocto
