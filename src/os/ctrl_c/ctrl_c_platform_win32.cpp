#include "os/ctrl_c/ctrl_c_platform.hpp"

#include "base/unique_resource.hpp"
#include "os/ctrl_c/windows_control_event.hpp"
#include "os/errors/windows_error.hpp"
#include "os/errors/windows_error_api.hpp"
#include "os/errors/windows_error_kind.hpp"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace nocto {

namespace {

// The wake-up semaphore. The handler reads it on the system's control-handler
// thread; it is set before the handler is registered and not changed after,
// and is never closed once the installation has succeeded.
// A kernel object handle (semaphore, thread), closed with CloseHandle.
struct KernelHandlePolicy {
  using Value = HANDLE;
  static Value invalid() { return nullptr; }
  static void close(Value handle) { (void)CloseHandle(handle); }
};
using UniqueKernelHandle = UniqueResource<KernelHandlePolicy>;

HANDLE wake_up = nullptr;

void wake_watcher() {
  // A full semaphore (255 pending wake-ups) drops the event.
  ReleaseSemaphore(wake_up, 1, nullptr);
}

BOOL WINAPI on_console_event(DWORD event) {
  return on_console_control_event(event, wake_watcher) ? TRUE : FALSE;
}

DWORD WINAPI run_thread_body(void* parameter) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}

// The thread's name, for debuggers; SetThreadDescription exists from Windows
// 10 version 1607 on and is looked up so that its absence changes nothing.
void name_thread(HANDLE thread, std::string_view name) {
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) {
    return;
  }
  auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description != nullptr) {
    const std::wstring wide(name.begin(), name.end());
    set_description(thread, wide.c_str());
  }
}

class Win32CtrlCPlatform final : public CtrlCPlatform {
 public:
  void restore_ctrl_c() override {
    // The "ignore Ctrl+C" attribute is inherited; a launcher that set it
    // would otherwise leave only Ctrl+Break to cancel.
    SetConsoleCtrlHandler(nullptr, FALSE);
  }

  Status<OsError> create_semaphore() override {
    wake_up = CreateSemaphoreA(nullptr, 0, 255, nullptr);
    if (wake_up == nullptr) {
      return make_err(last_error());
    }
    return Ok{};
  }

  Status<OsError> register_handler() override {
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
      return make_err(last_error());
    }
    return Ok{};
  }

  void close_semaphore() override {
    // The handler is not registered, so nothing else can use it any more.
    UniqueKernelHandle(std::exchange(wake_up, nullptr)).reset();
  }

  Status<OsError> start_thread(std::string_view name, std::function<void()> body) override {
    auto parameter = std::make_unique<std::function<void()>>(std::move(body));
    // Never joined: the handle is not needed to keep it running.
    const UniqueKernelHandle thread(
        CreateThread(nullptr, 0, run_thread_body, parameter.get(), 0, nullptr));
    if (!thread) {
      return make_err(last_error());
    }
    // The thread owns its body now.
    static_cast<void>(parameter.release());
    name_thread(thread.get(), name);
    return Ok{};
  }

  WaitOutcome wait() override {
    const DWORD result = WaitForSingleObject(wake_up, INFINITE);
    if (result == WAIT_OBJECT_0) {
      return {WaitOutcome::Kind::woken, 0, 0};
    }
    if (result == WAIT_FAILED) {
      return {WaitOutcome::Kind::failed, last_error().code, 0};
    }
    return {WaitOutcome::Kind::unexpected, 0, result};
  }

  std::string error_message(std::int32_t code) override {
    return system_message(win32::system_error_api(), static_cast<std::uint32_t>(code));
  }

  std::string error_kind(std::int32_t code) override {
    return std::string(windows_error_kind(code));
  }

 private:
  static OsError last_error() { return OsError{static_cast<std::int32_t>(GetLastError())}; }
};

}  // namespace

// Never destroyed: the Ctrl+C watcher uses it until the process ends, also
// while static objects are torn down after main has returned.
CtrlCPlatform& system_ctrl_c_platform() {
  static Win32CtrlCPlatform& platform = *new Win32CtrlCPlatform;
  return platform;
}

}  // namespace nocto
