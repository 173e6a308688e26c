#include "os/windows_console_window.hpp"

#include "base/utf16.hpp"

namespace nocto {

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
  // A console without a window of its own (a pseudo-console's is never
  // shown) has no button to show progress on.
  window_ = taskbar_api_.get_console_window();
  if (window_ == nullptr) {
    return false;
  }
  // S_FALSE: the thread was in the apartment already; either way this
  // entered it once, and leaves it once.
  const win32::HResult entered =
      taskbar_api_.co_initialize_ex(win32::kCoinitApartmentThreaded | win32::kCoinitDisableOle1Dde);
  if (!win32::succeeded(entered)) {
    return false;
  }
  com_entered_ = true;
  win32::HResult created = 0;
  std::unique_ptr<win32::TaskbarList> taskbar = taskbar_api_.create_taskbar_list(&created);
  if (taskbar == nullptr || !win32::succeeded(created) || !win32::succeeded(taskbar->hr_init()) ||
      !win32::succeeded(taskbar->set_progress_state(window_, win32::kTbpfNormal))) {
    taskbar.reset();
    end_progress();
    return false;
  }
  taskbar_ = std::move(taskbar);
  return true;
}

void WindowsConsoleWindow::set_progress(std::uint64_t completed, std::uint64_t total) {
  if (taskbar_ == nullptr) {
    return;
  }
  (void)taskbar_->set_progress_value(window_, completed, total);
}

void WindowsConsoleWindow::end_progress() {
  if (taskbar_ != nullptr) {
    (void)taskbar_->set_progress_state(window_, win32::kTbpfNoProgress);
    // Released before the apartment is left.
    taskbar_.reset();
  }
  if (com_entered_) {
    com_entered_ = false;
    taskbar_api_.co_uninitialize();
  }
  window_ = nullptr;
}

}  // namespace nocto
