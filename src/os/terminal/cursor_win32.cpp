#include "os/terminal/cursor.hpp"

#include "os/errors/windows_error.hpp"
#include "os/errors/windows_error_api.hpp"

#include <windows.h>

namespace nocto {

namespace {

std::string last_error_text() {
  return last_windows_error(win32::system_error_api()).text();
}

// The cursor of the console on standard error, where the countdown line is
// drawn, whatever standard output is.
class ConsoleCursorOnError final : public ConsoleCursor {
 public:
  explicit ConsoleCursorOnError(OutputStream& out) : out_(out) {}

  Result<CursorInfo, std::string> get_cursor_info() override {
    Result<HANDLE, std::string> handle = error_handle();
    if (!handle) {
      return make_err(std::move(handle).error());
    }
    CONSOLE_CURSOR_INFO info{};
    if (!GetConsoleCursorInfo(handle.value(), &info)) {
      return make_err(last_error_text());
    }
    return CursorInfo{static_cast<std::uint32_t>(info.dwSize), info.bVisible != FALSE};
  }

  Status<std::string> set_cursor_info(const CursorInfo& wanted) override {
    Result<HANDLE, std::string> handle = error_handle();
    if (!handle) {
      return make_err(std::move(handle).error());
    }
    // What standard output holds back goes out first, under the old cursor,
    // in case it shows on the same console.
    out_.flush();
    CONSOLE_CURSOR_INFO info{};
    info.dwSize = static_cast<DWORD>(wanted.size);
    info.bVisible = wanted.visible ? TRUE : FALSE;
    if (!SetConsoleCursorInfo(handle.value(), &info)) {
      return make_err(last_error_text());
    }
    return Ok{};
  }

 private:
  static Result<HANDLE, std::string> error_handle() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (!win32::is_valid_handle(handle)) {
      return make_err(last_error_text());
    }
    return handle;
  }

  OutputStream& out_;
};

}  // namespace

ConsoleCursor& system_console_cursor() {
  static ConsoleCursorOnError cursor(standard_output());
  return cursor;
}

}  // namespace nocto
