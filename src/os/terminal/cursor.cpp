/*
 * Reads the cursor state first and changes only its visibility, so the size survives; a failed
 * read changes nothing.
 */
#include "os/terminal/cursor.hpp"

namespace nocto {

Status<std::string> set_cursor_visible(ConsoleCursor& cursor, bool visible) {
  Result<CursorInfo, std::string> info = cursor.get_cursor_info();
  if (!info) {
    return make_err(std::move(info).error());
  }
  CursorInfo wanted = info.value();
  wanted.visible = visible;
  return cursor.set_cursor_info(wanted);
}

}  // namespace nocto
