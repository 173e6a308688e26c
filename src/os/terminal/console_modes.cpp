#include "os/terminal/console_modes.hpp"

#include <algorithm>

namespace nocto {

std::optional<std::uint32_t> RestoringConsoleApi::console_mode(StdHandle handle) {
  return system_.console_mode(handle);
}

bool RestoringConsoleApi::set_console_mode(StdHandle handle, std::uint32_t mode) {
  std::lock_guard lock(mutex_);
  const auto same_handle = [handle](const Changed& c) { return c.handle == handle; };
  const auto remembered = std::find_if(changed_.begin(), changed_.end(), same_handle);
  if (remembered != changed_.end()) {
    if (!system_.set_console_mode(handle, mode)) {
      return false;
    }
    if (remembered->original == mode) {
      changed_.erase(remembered);
    }
    return true;
  }
  const std::optional<std::uint32_t> before = system_.console_mode(handle);
  if (!system_.set_console_mode(handle, mode)) {
    return false;
  }
  if (before.has_value() && before.value() != mode) {
    changed_.push_back(Changed{handle, before.value()});
  }
  return true;
}

void RestoringConsoleApi::restore_console_modes() {
  std::lock_guard lock(mutex_);
  for (auto it = changed_.rbegin(); it != changed_.rend(); ++it) {
    (void)system_.set_console_mode(it->handle, it->original);
  }
  changed_.clear();
}

// Never destroyed: the Ctrl+C watcher may still write to the console while
// static objects are torn down after main has returned.
RestoringConsoleApi& process_console_api() {
  static RestoringConsoleApi& console = *new RestoringConsoleApi(system_console_api());
  return console;
}

namespace {

// Where the console's input mode is reached: standard input when that is the
// console, else the console's own input when anything is shown on it.
std::optional<StdHandle> console_input_handle(ConsoleApi& console) {
  if (console.console_mode(StdHandle::input)) {
    return StdHandle::input;
  }
  if (console.console_mode(StdHandle::error) || console.console_mode(StdHandle::output)) {
    return StdHandle::console_input;
  }
  return std::nullopt;
}

}  // namespace

QuickEditPause::QuickEditPause(ConsoleApi& console) : console_(console) {
  const std::optional<StdHandle> input = console_input_handle(console_);
  if (!input) {
    return;
  }
  input_ = *input;
  const std::optional<std::uint32_t> mode = console_.console_mode(input_);
  if (!mode) {
    return;
  }
  const std::uint32_t wanted =
      (*mode & ~kEnableQuickEditMode) | kEnableProcessedInput | kEnableExtendedFlags;
  if ((*mode & kEnableQuickEditMode) == 0 && (*mode & kEnableProcessedInput) != 0) {
    return;
  }
  if (console_.set_console_mode(input_, wanted)) {
    original_ = *mode;
  }
}

QuickEditPause::~QuickEditPause() {
  if (original_) {
    // QuickEdit comes back only together with the extended-flags flag, which
    // a console normally reports as set anyway.
    (void)console_.set_console_mode(input_, *original_ | kEnableExtendedFlags);
  }
}

}  // namespace nocto
