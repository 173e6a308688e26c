#pragma once

// The cursor of the console or terminal on standard error, where the
// countdown line is drawn; hidden while the line is shown.

#include "base/result.hpp"
#include "os/terminal/output.hpp"

#include <cstdint>
#include <string>

namespace nocto {

struct CursorInfo {
  std::uint32_t size = 0;
  bool visible = true;
};

// The cursor of the console on standard error. Errors carry the text shown
// after "Warning: Could not hide cursor: " and its counterpart: the system's
// message and the reason.
//
// Windows: get_cursor_info is GetStdHandle(STD_ERROR_HANDLE) (a null or
// invalid handle is an error) and GetConsoleCursorInfo; set_cursor_info is
// SetConsoleCursorInfo on that handle. Linux: a tty on standard error has a
// cursor that escape sequences hide and show; anything else is an error.
class ConsoleCursor {
 public:
  virtual ~ConsoleCursor() = default;
  virtual Result<CursorInfo, std::string> get_cursor_info() = 0;
  virtual Status<std::string> set_cursor_info(const CursorInfo& info) = 0;
};

// Shows or hides the cursor, keeping its size.
Status<std::string> set_cursor_visible(ConsoleCursor& cursor, bool visible);

// The cursor of this process's standard error. Output that standard_output()
// holds back is passed on before the cursor changes, so that the change comes
// after it.
ConsoleCursor& system_console_cursor();

}  // namespace nocto
