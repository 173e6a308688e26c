#include "os/errors/errno_text.hpp"

#include "base/outside_text.hpp"
#include "base/text.hpp"

namespace nocto {

std::string errno_text(int error) {
  std::string text = c_library_errno_message(error);
  if (text.empty()) {
    text = "Unknown error " + std::to_string(error);
  }
  // The C library's table, or a translation of it: text from outside the
  // program like any other.
  return terminal_safe(trim_trailing_space(text));
}

std::string errno_text_and_number(int error) {
  return errno_text(error) + " (errno " + std::to_string(error) + ")";
}

}  // namespace nocto
