#include "os/console_api.hpp"

#include "os/windows_console.hpp"

namespace nocto {

TerminalFlags terminal_flags(ConsoleApi& console, StdHandle handle) {
  TerminalFlags flags;
  const std::optional<std::uint32_t> mode = console.console_mode(handle);
  if (mode) {
    flags.terminal = true;
    flags.console = true;
    flags.escape_sequences = (*mode & kEnableVirtualTerminalProcessing) != 0;
    return flags;
  }
  // Redirected while another standard handle is a console: a file or a pipe.
  for (const StdHandle other : {StdHandle::input, StdHandle::output, StdHandle::error}) {
    if (other != handle && console.console_mode(other)) {
      return flags;
    }
  }
  // Not a console at all: an MSYS or Cygwin terminal shows up as a named
  // pipe, which takes escape sequences.
  const std::optional<std::string> name = console.file_name(handle);
  if (name && is_msys_pty_name(*name)) {
    flags.terminal = true;
    flags.escape_sequences = true;
  }
  return flags;
}

}  // namespace nocto
