/*
 * Gives an errno value's message, or "Unknown error" with the number when the library's is empty,
 * and optionally appends the number.
 */
#include "os/errno_text.hpp"

#include "base/text.hpp"

namespace nocto {

std::string errno_text(int error) {
  std::string text = c_library_errno_message(error);
  if (text.empty()) {
    text = "Unknown error " + std::to_string(error);
  }
  return std::string(trim_trailing_space(text));
}

std::string errno_text_and_number(int error) {
  return errno_text(error) + " (errno " + std::to_string(error) + ")";
}

}  // namespace nocto
