#include "os/window/windows_console_window.hpp"

#include "base/utf16.hpp"

#include <mutex>
#include <utility>

namespace nocto {

namespace {

constexpr std::chrono::milliseconds kProgressEndWait{300};

}  // namespace

// Everything here but the latest value is used by the worker alone.
struct TaskbarProgressState {
  explicit TaskbarProgressState(win32::TaskbarApi& taskbar) : api(taskbar) {}

  void begin() {
    // A console without a window of its own (a pseudo-console's is never
    // shown) has no button to show progress on.
    window = api.get_console_window();
    if (window == nullptr) {
      return;
    }
    // S_FALSE: the thread was in the apartment already; either way this
    // entered it once, and leaves it once.
    const win32::HResult entered =
        api.co_initialize_ex(win32::kCoinitApartmentThreaded | win32::kCoinitDisableOle1Dde);
    if (!win32::succeeded(entered)) {
      return;
    }
    com_entered = true;
    win32::HResult created = 0;
    std::unique_ptr<win32::TaskbarList> created_list = api.create_taskbar_list(&created);
    if (created_list == nullptr || !win32::succeeded(created) ||
        !win32::succeeded(created_list->hr_init()) ||
        !win32::succeeded(created_list->set_progress_state(window, win32::kTbpfNormal))) {
      created_list.reset();
      end();
      return;
    }
    list = std::move(created_list);
  }

  void show_latest() {
    std::uint64_t shown_completed = 0;
    std::uint64_t shown_total = 0;
    {
      std::lock_guard lock(mutex);
      if (!value_pending) {
        return;
      }
      value_pending = false;
      shown_completed = completed;
      shown_total = total;
    }
    if (list != nullptr) {
      if (std::exchange(indeterminate, false)) {
        (void)list->set_progress_state(window, win32::kTbpfNormal);
      }
      (void)list->set_progress_value(window, shown_completed, shown_total);
    }
  }

  void show_indeterminate() {
    if (list != nullptr) {
      indeterminate = true;
      (void)list->set_progress_state(window, win32::kTbpfIndeterminate);
    }
  }

  void end() {
    if (list != nullptr) {
      (void)list->set_progress_state(window, win32::kTbpfNoProgress);
      // Released before the apartment is left.
      list.reset();
    }
    if (com_entered) {
      com_entered = false;
      api.co_uninitialize();
    }
    window = nullptr;
  }

  win32::TaskbarApi& api;
  win32::Handle window = nullptr;
  bool com_entered = false;
  std::unique_ptr<win32::TaskbarList> list;
  // Shown as under way with no value, until the next value.
  bool indeterminate = false;

  std::mutex mutex;
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
  // A value is waiting for the worker, which will show the latest.
  bool value_pending = false;
};

WindowsConsoleWindow::WindowsConsoleWindow(win32::ConsoleTitleApi& title,
                                           win32::TaskbarApi& taskbar,
                                           std::unique_ptr<BackgroundWorker> worker)
    : title_api_(title),
      taskbar_(std::make_shared<TaskbarProgressState>(taskbar)),
      worker_(std::move(worker)) {}

std::optional<bool> WindowsConsoleWindow::window_hidden() {
  const win32::Handle window = taskbar_->api.get_console_window();
  if (window == nullptr) {
    return std::nullopt;
  }
  return !taskbar_->api.is_window_visible(window);
}

WindowsConsoleWindow::~WindowsConsoleWindow() {
  end_progress();
  restore_title();
}

bool WindowsConsoleWindow::save_title() {
  saved_title_ = title_api_.get_console_title();
  title_changed_ = false;
  return saved_title_.has_value();
}

void WindowsConsoleWindow::set_title(std::string_view title) {
  if (!saved_title_) {
    return;
  }
  const std::u16string wide = utf8_to_utf16(title);
  title_changed_ = true;
  (void)title_api_.set_console_title(wide.c_str());
}

void WindowsConsoleWindow::restore_title() {
  if (!saved_title_) {
    return;
  }
  if (title_changed_) {
    (void)title_api_.set_console_title(saved_title_->c_str());
  }
  saved_title_.reset();
  title_changed_ = false;
}

bool WindowsConsoleWindow::begin_progress() {
  end_progress();
  progress_begun_ = true;
  worker_->post([state = taskbar_] { state->begin(); });
  return true;
}

void WindowsConsoleWindow::set_progress(std::uint64_t completed, std::uint64_t total) {
  if (!progress_begun_) {
    return;
  }
  {
    std::lock_guard lock(taskbar_->mutex);
    taskbar_->completed = completed;
    taskbar_->total = total;
    if (std::exchange(taskbar_->value_pending, true)) {
      return;
    }
  }
  worker_->post([state = taskbar_] { state->show_latest(); });
}

void WindowsConsoleWindow::set_progress_indeterminate() {
  if (!progress_begun_) {
    return;
  }
  worker_->post([state = taskbar_] { state->show_indeterminate(); });
}

void WindowsConsoleWindow::end_progress() {
  if (!std::exchange(progress_begun_, false)) {
    return;
  }
  {
    std::lock_guard lock(taskbar_->mutex);
    taskbar_->value_pending = false;
  }
  worker_->post([state = taskbar_] { state->end(); });
  // The worker is never waited for at exit, so without this the process
  // could end before the bar is taken off, and the button would keep it.
  // A COM server that does not answer holds the caller up this long at most.
  (void)worker_->wait_until_done(kProgressEndWait);
}

}  // namespace nocto
