#include "os/window/console_window.hpp"

namespace nocto {

// A terminal's title and progress are escape sequences on the stream the
// countdown line is drawn on; there is no window to call.
ConsoleWindow& system_console_window() {
  static NoConsoleWindow window;
  return window;
}

}  // namespace nocto
