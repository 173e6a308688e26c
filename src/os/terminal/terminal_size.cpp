/*
 * Turns the console's window edges into a width and height, falling back to a fixed size.
 */
#include "os/terminal/terminal_size.hpp"

#include <optional>

namespace nocto {

[[gnu::hot]] TerminalSize terminal_size(ConsoleApi& terminal) {
  const std::optional<ConsoleScreenInfo> info = terminal.screen_info();
  if (!info) {
    return kDefaultTerminalSize;
  }
  // Both edges are inclusive: columns 0 to 119 make a width of 120.
  const int width = info->window_right - info->window_left + 1;
  const int height = info->window_bottom - info->window_top + 1;
  if (width <= 0 || height <= 0) {
    return kDefaultTerminalSize;
  }
  return {static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

}  // namespace nocto
