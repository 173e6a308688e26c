/*
 * Classifies a handle by asking two questions in turn: can its console mode be read, and if not,
 * does is_msys_pty_name accept its file name. A readable mode settles the matter, so the name is
 * fetched only after that fails. terminal_flags and stream_terminal_flags differ in one step: the
 * first gives up without looking at the name when another standard handle is a console.
 */
#include "os/terminal/console_api.hpp"

#include "os/terminal/windows_console.hpp"

namespace nocto {

namespace {

TerminalFlags console_flags(std::uint32_t mode) {
  TerminalFlags flags;
  flags.terminal = true;
  flags.console = true;
  flags.escape_sequences = (mode & kEnableVirtualTerminalProcessing) != 0;
  return flags;
}

// An MSYS or Cygwin terminal shows up as a named pipe, which takes escape
// sequences.
TerminalFlags pseudo_terminal_flags(ConsoleApi& console, StdHandle handle) {
  TerminalFlags flags;
  const std::optional<std::string> name = console.file_name(handle);
  if (name && is_msys_pty_name(*name)) {
    flags.terminal = true;
    flags.escape_sequences = true;
  }
  return flags;
}

}  // namespace

TerminalFlags terminal_flags(ConsoleApi& console, StdHandle handle) {
  if (const std::optional<std::uint32_t> mode = console.console_mode(handle)) {
    return console_flags(*mode);
  }
  // Redirected while another standard handle is a console: a file or a pipe.
  for (const StdHandle other : {StdHandle::input, StdHandle::output, StdHandle::error}) {
    if (other != handle && console.console_mode(other)) {
      return {};
    }
  }
  return pseudo_terminal_flags(console, handle);
}

bool same_console_screen(ConsoleApi& console, StdHandle a, StdHandle b) {
  if (console.console_mode(a) && console.console_mode(b)) {
    return true;
  }
  const std::optional<std::string> name_a = console.file_name(a);
  const std::optional<std::string> name_b = console.file_name(b);
  // Both names must be there and one must pass the check before they count as equal, so two
  // handles on the same ordinary file are not one screen.
  return name_a && name_b && is_msys_pty_name(*name_a) && *name_a == *name_b;
}

TerminalFlags stream_terminal_flags(ConsoleApi& console, StdHandle handle) {
  if (const std::optional<std::uint32_t> mode = console.console_mode(handle)) {
    return console_flags(*mode);
  }
  return pseudo_terminal_flags(console, handle);
}

}  // namespace nocto
