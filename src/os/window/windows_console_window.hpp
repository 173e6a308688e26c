#pragma once

// The console window of a Windows console program: its title through
// GetConsoleTitleW and SetConsoleTitleW, and the progress on its taskbar
// button through ITaskbarList3 on GetConsoleWindow(). Portable logic over
// narrow seams, tested on every platform.

#include "os/process/background_worker.hpp"
#include "os/win32/handles.hpp"
#include "os/window/console_window.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nocto {

namespace win32 {

// An HRESULT: negative is a failure.
using HResult = std::int32_t;

inline bool succeeded(HResult result) {
  return result >= 0;
}

// Values of the Windows headers for these calls.
inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;
inline constexpr std::uint32_t kCoinitApartmentThreaded = 0x2;
inline constexpr std::uint32_t kCoinitDisableOle1Dde = 0x4;
inline constexpr std::uint32_t kTbpfNoProgress = 0x0;
inline constexpr std::uint32_t kTbpfIndeterminate = 0x1;
inline constexpr std::uint32_t kTbpfNormal = 0x2;

// GetConsoleTitleW and SetConsoleTitleW.
class ConsoleTitleApi {
 public:
  virtual ~ConsoleTitleApi() = default;
  // The whole title, or nothing when the call fails or the title does not
  // fit the buffer the call is given.
  virtual std::optional<std::u16string> get_console_title() = 0;
  virtual bool set_console_title(const char16_t* title) = 0;
};

// The part of ITaskbarList3 used here; the object is released when this is
// destroyed.
class TaskbarList {
 public:
  virtual ~TaskbarList() = default;
  virtual HResult hr_init() = 0;
  virtual HResult set_progress_state(Handle window, std::uint32_t flags) = 0;
  virtual HResult set_progress_value(Handle window, std::uint64_t completed,
                                     std::uint64_t total) = 0;
};

// The console's window and the COM calls that reach its taskbar button.
class TaskbarApi {
 public:
  virtual ~TaskbarApi() = default;
  virtual Handle get_console_window() = 0;
  // IsWindowVisible.
  virtual bool is_window_visible(Handle window) = 0;
  virtual HResult co_initialize_ex(std::uint32_t flags) = 0;
  virtual void co_uninitialize() = 0;
  // CoCreateInstance(CLSID_TaskbarList, null, CLSCTX_INPROC_SERVER,
  // IID_ITaskbarList3): the object, or null with *result telling why.
  virtual std::unique_ptr<TaskbarList> create_taskbar_list(HResult* result) = 0;
};

}  // namespace win32

// What the taskbar calls share on the worker that makes them.
struct TaskbarProgressState;

// The title and the taskbar progress of this console's window. The title is
// read before it is first changed and put back from that copy. The taskbar
// calls go to a worker, never made on the caller's thread: COM may take its
// time to start (or not answer at all), and the countdown must not wait for
// it. The worker enters a single-threaded apartment for as long as the
// progress is shown, and leaves it again only if it entered it; a progress
// value that the worker has not yet shown is replaced by a newer one.
class WindowsConsoleWindow final : public ConsoleWindow {
 public:
  // taskbar must outlive every task given to worker.
  WindowsConsoleWindow(win32::ConsoleTitleApi& title, win32::TaskbarApi& taskbar,
                       std::unique_ptr<BackgroundWorker> worker);
  ~WindowsConsoleWindow() override;
  WindowsConsoleWindow(const WindowsConsoleWindow&) = delete;
  WindowsConsoleWindow& operator=(const WindowsConsoleWindow&) = delete;

  bool available() const override { return true; }
  std::optional<bool> window_hidden() override;
  bool save_title() override;
  void set_title(std::string_view title) override;
  void restore_title() override;

  // True once the calls are on their way: whether the window has a button
  // to show them on is found out by the worker.
  bool begin_progress() override;
  void set_progress(std::uint64_t completed, std::uint64_t total) override;
  void set_progress_indeterminate() override;
  void end_progress() override;

 private:
  win32::ConsoleTitleApi& title_api_;
  std::optional<std::u16string> saved_title_;
  // Whether the title was changed since it was saved.
  bool title_changed_ = false;
  std::shared_ptr<TaskbarProgressState> taskbar_;
  bool progress_begun_ = false;
  std::unique_ptr<BackgroundWorker> worker_;
};

}  // namespace nocto
