/*
 * Answers the console questions through isatty and the TIOCGWINSZ ioctl. A tty is given a mode
 * with escape sequences on, so terminal_flags finishes in its first branch; for anything else
 * there is no mode and no file name, and its flags keep their defaults. The calls that would
 * change the mode, the cursor or the cells do nothing and return false.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "os/console_api.hpp"

namespace nocto {

namespace {

int descriptor(StdHandle handle) {
  switch (handle) {
    case StdHandle::input:
      return STDIN_FILENO;
    case StdHandle::output:
      return STDOUT_FILENO;
    case StdHandle::error:
      break;
  }
  return STDERR_FILENO;
}

class PosixConsoleApi final : public ConsoleApi {
 public:
  // Every tty takes escape sequences.
  std::optional<std::uint32_t> console_mode(StdHandle handle) override {
    if (::isatty(descriptor(handle)) != 1) {
      return std::nullopt;
    }
    return kEnableVirtualTerminalProcessing;
  }

  bool set_console_mode(StdHandle, std::uint32_t) override { return false; }

  std::optional<std::string> file_name(StdHandle) override { return std::nullopt; }

  // The size the terminal itself reports, asked at every redraw so that a
  // resized window is followed.
  std::optional<ConsoleScreenInfo> screen_info() override {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      return std::nullopt;
    }
    ConsoleScreenInfo info;
    // The right edge is inclusive, so 80 columns give 79. Capping at 0x7FFF first keeps the result
    // within 16 signed bits: 40000 columns give 32766.
    info.window_right = static_cast<std::int16_t>(std::min<int>(size.ws_col, 0x7FFF) - 1);
    info.window_bottom = static_cast<std::int16_t>(std::min<int>(size.ws_row, 0x7FFF) - 1);
    return info;
  }

  bool set_cursor_position(ConsoleCoord) override { return false; }
  bool fill_characters(char, std::uint32_t, ConsoleCoord) override { return false; }
  bool fill_attributes(std::uint16_t, std::uint32_t, ConsoleCoord) override { return false; }
};

}  // namespace

ConsoleApi& system_console_api() {
  static PosixConsoleApi terminal;
  return terminal;
}

}  // namespace nocto
