#include "os/terminal/console_api.hpp"

#include <algorithm>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nocto {

namespace {

// The descriptor of an output handle; nothing for the input handles, whose
// tty has no console modes.
std::optional<int> descriptor(StdHandle handle) {
  switch (handle) {
    case StdHandle::output:
      return STDOUT_FILENO;
    case StdHandle::error:
      return STDERR_FILENO;
    case StdHandle::input:
    case StdHandle::console_input:
      break;
  }
  return std::nullopt;
}

// The device number of the tty behind an output handle.
std::optional<dev_t> tty_device(StdHandle handle) {
  const std::optional<int> fd = descriptor(handle);
  struct stat status {};
  if (!fd || ::isatty(*fd) != 1 || ::fstat(*fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
    return std::nullopt;
  }
  return status.st_rdev;
}

class PosixConsoleApi final : public ConsoleApi {
 public:
  // Every tty takes escape sequences.
  std::optional<std::uint32_t> console_mode(StdHandle handle) override {
    const std::optional<int> fd = descriptor(handle);
    if (!fd || ::isatty(*fd) != 1) {
      return std::nullopt;
    }
    return kEnableVirtualTerminalProcessing;
  }

  bool set_console_mode(StdHandle, std::uint32_t) override { return false; }

  std::optional<std::string> file_name(StdHandle) override { return std::nullopt; }

  // The size the terminal itself reports, asked at every redraw so that a
  // resized window is followed.
  [[gnu::hot]] std::optional<ConsoleScreenInfo> screen_info() override {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      return std::nullopt;
    }
    ConsoleScreenInfo info;
    info.window_right = static_cast<std::int16_t>(std::min<int>(size.ws_col, 0x7FFF) - 1);
    info.window_bottom = static_cast<std::int16_t>(std::min<int>(size.ws_row, 0x7FFF) - 1);
    return info;
  }

  bool set_cursor_position(ConsoleCoord) override { return false; }
  bool fill_characters(char, std::uint32_t, ConsoleCoord) override { return false; }
  bool fill_attributes(std::uint16_t, std::uint32_t, ConsoleCoord) override { return false; }

  // Two descriptors that are both terminals may still be two terminals.
  bool same_screen(StdHandle a, StdHandle b) override {
    const std::optional<dev_t> device_a = tty_device(a);
    const std::optional<dev_t> device_b = tty_device(b);
    return device_a && device_b && *device_a == *device_b;
  }
};

}  // namespace

ConsoleApi& system_console_api() {
  static PosixConsoleApi terminal;
  return terminal;
}

}  // namespace nocto
