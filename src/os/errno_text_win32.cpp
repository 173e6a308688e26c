#include "os/errno_text.hpp"

#include <system_error>

#include "base/text.hpp"

namespace nocto {

// The Windows C runtime has no strerror_r; the standard library's generic
// category asks it for the same text.
std::string errno_text(int error) {
  std::string text = std::generic_category().message(error);
  if (text.empty()) {
    text = "Unknown error " + std::to_string(error);
  }
  return std::string(trim_trailing_space(text));
}

std::string errno_text_and_number(int error) {
  return errno_text(error) + " (errno " + std::to_string(error) + ")";
}

}  // namespace nocto
