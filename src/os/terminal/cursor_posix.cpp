#include "os/terminal/cursor.hpp"

#include "os/errors/errno_text.hpp"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace nocto {

namespace {

class TtyCursor final : public ConsoleCursor {
 public:
  explicit TtyCursor(OutputStream& out) : out_(out) {}

  Result<CursorInfo, std::string> get_cursor_info() override {
    if (::isatty(STDERR_FILENO) != 1) {
      const int error = errno;
      return make_err("standard error is not a terminal (" + errno_text(error) + ")");
    }
    // A tty does not tell whether its cursor is shown; the size is a
    // console notion.
    return CursorInfo{};
  }

  Status<std::string> set_cursor_info(const CursorInfo& info) override {
    // What standard output holds back goes out first, in case it shows on
    // the same terminal.
    out_.flush();
    std::string_view sequence = info.visible ? "\x1b[?25h" : "\x1b[?25l";
    while (!sequence.empty()) {
      const ssize_t n = ::write(STDERR_FILENO, sequence.data(), sequence.size());
      if (n < 0) {
        const int error = errno;
        if (error == EINTR) {
          continue;
        }
        return make_err("writing to standard error failed (" + errno_text(error) + ")");
      }
      sequence.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok{};
  }

 private:
  OutputStream& out_;
};

}  // namespace

ConsoleCursor& system_console_cursor() {
  static TtyCursor cursor(standard_output());
  return cursor;
}

}  // namespace nocto
