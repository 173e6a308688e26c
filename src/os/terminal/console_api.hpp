#pragma once

// The console (Windows) or terminal (Linux) behind the standard handles, as
// the seam of its calls, and what a standard handle is connected to.

#include <cstdint>
#include <optional>
#include <string>

namespace nocto {

// The three standard handles of the process, and the console's own input
// (CONIN$ on Windows), which is reached even when standard input is
// redirected: the mode that decides how Ctrl+C and mouse clicks arrive
// belongs to the console, not to the handle. Linux has no such input modes.
enum class StdHandle : std::uint8_t { input, output, error, console_input };

// The console mode flag that makes a console interpret escape sequences
// (ENABLE_VIRTUAL_TERMINAL_PROCESSING).
inline constexpr std::uint32_t kEnableVirtualTerminalProcessing = 0x0004;

struct ConsoleCoord {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const ConsoleCoord&, const ConsoleCoord&) = default;
};

// What GetConsoleScreenBufferInfo reports that the countdown line uses: the
// visible window (inclusive edges), the cursor and the current attributes.
struct ConsoleScreenInfo {
  std::int16_t window_left = 0;
  std::int16_t window_top = 0;
  std::int16_t window_right = 0;
  std::int16_t window_bottom = 0;
  ConsoleCoord cursor;
  std::uint16_t attributes = 0;
};

// The terminal calls of the countdown line, one per operating-system call.
// The countdown line decides what to call and when; an implementation only
// makes the call on the named standard handle and reports whether it
// succeeded. Text is not written here: the frame goes through the standard
// error stream.
//
// Windows: each member is the console call of the same name. Linux: a
// terminal is a tty, and every tty takes escape sequences, so console_mode
// reports kEnableVirtualTerminalProcessing for an output handle on a tty and
// fails otherwise (the input handles have no console modes there); the
// console-call members (set_console_mode, set_cursor_position, the fills) are
// never needed there and fail.
class ConsoleApi {
 public:
  virtual ~ConsoleApi() = default;

  // GetConsoleMode: the handle's console mode, or nothing when it is not a
  // console.
  virtual std::optional<std::uint32_t> console_mode(StdHandle handle) = 0;
  // SetConsoleMode; true on success.
  virtual bool set_console_mode(StdHandle handle, std::uint32_t mode) = 0;
  // GetFileInformationByHandleEx with FileNameInfo, as UTF-8: how an MSYS or
  // Cygwin pseudo-terminal is recognised. Nothing when it fails.
  virtual std::optional<std::string> file_name(StdHandle handle) = 0;
  // GetConsoleScreenBufferInfo on standard error (Linux: the tty's size from
  // TIOCGWINSZ as a window at 0,0). Nothing when it fails.
  virtual std::optional<ConsoleScreenInfo> screen_info() = 0;
  // SetConsoleCursorPosition on standard error.
  virtual bool set_cursor_position(ConsoleCoord position) = 0;
  // FillConsoleOutputCharacterA on standard error.
  virtual bool fill_characters(char c, std::uint32_t count, ConsoleCoord start) = 0;
  // FillConsoleOutputAttribute on standard error.
  virtual bool fill_attributes(std::uint16_t attributes, std::uint32_t count,
                               ConsoleCoord start) = 0;
  // Whether two standard handles show on one screen, from the devices
  // themselves. Windows: both on the process's one console (see
  // same_console_screen). Linux: both ttys with the same device number
  // (st_rdev), so that two terminals are told apart.
  virtual bool same_screen(StdHandle a, StdHandle b) = 0;
};

// The Windows rule for same_screen: a process has at most one console, so two
// handles that are both consoles share it; an MSYS or Cygwin terminal is a
// pipe whose name tells which terminal it is.
bool same_console_screen(ConsoleApi& console, StdHandle a, StdHandle b);

// This process's terminal.
ConsoleApi& system_console_api();

// What a standard handle is connected to.
struct TerminalFlags {
  bool terminal = false;
  // Takes escape sequences for moves, blanking and colour; otherwise a
  // console that is driven by console calls.
  bool escape_sequences = false;
  // A console (its mode can be read), not an MSYS or Cygwin terminal.
  bool console = false;
};

// Whether standard error is a terminal for the countdown line: a console,
// or, when no standard handle is a console, an MSYS or Cygwin
// pseudo-terminal, which takes escape sequences.
TerminalFlags terminal_flags(ConsoleApi& console, StdHandle handle);

// Whether a standard stream is a terminal for the styles of its text: a
// console, or an MSYS or Cygwin pseudo-terminal whatever the other handles
// are.
TerminalFlags stream_terminal_flags(ConsoleApi& console, StdHandle handle);

}  // namespace nocto
