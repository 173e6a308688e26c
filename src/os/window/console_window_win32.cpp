// The console window's title and taskbar progress, each call forwarded to
// the system (the taskbar calls from a worker thread of their own). ole32 is loaded only when a
// countdown first shows progress on a taskbar button: most runs never do, and loading it (with the
// COM machinery it brings) would slow down every start.

#include "os/window/console_window.hpp"

#include "os/process/background_worker.hpp"
#include "os/win32/system_function_win32.hpp"
#include "os/window/windows_console_window.hpp"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>
#include <vector>

namespace nocto {

namespace {

static_assert(win32::kCoinitApartmentThreaded == COINIT_APARTMENTTHREADED);
static_assert(win32::kCoinitDisableOle1Dde == COINIT_DISABLE_OLE1DDE);
static_assert(win32::kTbpfNoProgress == TBPF_NOPROGRESS);
static_assert(win32::kTbpfNormal == TBPF_NORMAL);
static_assert(win32::kTbpfIndeterminate == TBPF_INDETERMINATE);

class SystemConsoleTitleApi final : public win32::ConsoleTitleApi {
 public:
  std::optional<std::u16string> get_console_title() override {
    // A title is at most 64 KiB.
    std::vector<wchar_t> buffer(32768);
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetConsoleTitleW(buffer.data(), static_cast<DWORD>(buffer.size()));
    // An empty title also gives 0; only the error tells a failure apart.
    if (length == 0 && ::GetLastError() != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // Cut short: a title that cannot be read whole cannot be put back.
    if (length >= buffer.size()) {
      return std::nullopt;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
  }

  bool set_console_title(const char16_t* title) override {
    return ::SetConsoleTitleW(reinterpret_cast<const wchar_t*>(title)) != FALSE;
  }
};

class SystemTaskbarList final : public win32::TaskbarList {
 public:
  explicit SystemTaskbarList(ITaskbarList3* list) : list_(list) {}
  ~SystemTaskbarList() override { list_->Release(); }
  SystemTaskbarList(const SystemTaskbarList&) = delete;
  SystemTaskbarList& operator=(const SystemTaskbarList&) = delete;

  win32::HResult hr_init() override { return list_->HrInit(); }
  win32::HResult set_progress_state(win32::Handle window, std::uint32_t flags) override {
    return list_->SetProgressState(static_cast<HWND>(window), static_cast<TBPFLAG>(flags));
  }
  win32::HResult set_progress_value(win32::Handle window, std::uint64_t completed,
                                    std::uint64_t total) override {
    return list_->SetProgressValue(static_cast<HWND>(window), completed, total);
  }

 private:
  ITaskbarList3* list_;
};

class SystemTaskbarApi final : public win32::TaskbarApi {
 public:
  win32::Handle get_console_window() override { return ::GetConsoleWindow(); }

  // user32 is loaded only when a terminal variable makes the question worth
  // asking.
  bool is_window_visible(win32::Handle window) override {
    const auto is_window_visible =
        system_function<decltype(&::IsWindowVisible)>(L"user32.dll", "IsWindowVisible");
    return is_window_visible != nullptr && is_window_visible(static_cast<HWND>(window)) != FALSE;
  }

  win32::HResult co_initialize_ex(std::uint32_t flags) override {
    const auto co_initialize_ex =
        system_function<decltype(&::CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
    if (co_initialize_ex == nullptr) {
      return HRESULT_FROM_WIN32(::GetLastError());
    }
    return co_initialize_ex(nullptr, flags);
  }

  void co_uninitialize() override {
    const auto co_uninitialize =
        system_function<decltype(&::CoUninitialize)>(L"ole32.dll", "CoUninitialize");
    if (co_uninitialize != nullptr) {
      co_uninitialize();
    }
  }

  std::unique_ptr<win32::TaskbarList> create_taskbar_list(win32::HResult* result) override {
    const auto co_create_instance =
        system_function<decltype(&::CoCreateInstance)>(L"ole32.dll", "CoCreateInstance");
    if (co_create_instance == nullptr) {
      *result = HRESULT_FROM_WIN32(::GetLastError());
      return nullptr;
    }
    void* object = nullptr;
    *result = co_create_instance(__uuidof(TaskbarList), nullptr, CLSCTX_INPROC_SERVER,
                                 __uuidof(ITaskbarList3), &object);
    if (FAILED(*result) || object == nullptr) {
      return nullptr;
    }
    return std::make_unique<SystemTaskbarList>(static_cast<ITaskbarList3*>(object));
  }
};

}  // namespace

ConsoleWindow& system_console_window() {
  static SystemConsoleTitleApi title;
  // Never destroyed: the taskbar worker is never waited for, and may still
  // use it while the process ends.
  static SystemTaskbarApi& taskbar = *new SystemTaskbarApi;
  static WindowsConsoleWindow window(title, taskbar, make_detached_worker());
  return window;
}

}  // namespace nocto
