#pragma once

// The size of the terminal the countdown line is drawn on.

#include "os/terminal/console_api.hpp"

#include <cstddef>

namespace nocto {

struct TerminalSize {
  std::size_t width = 0;
  std::size_t height = 0;
};

inline constexpr TerminalSize kDefaultTerminalSize{79, 24};

// The visible window of the terminal on standard error, or 79 by 24 when it
// cannot be read.
TerminalSize terminal_size(ConsoleApi& terminal);

}  // namespace nocto
