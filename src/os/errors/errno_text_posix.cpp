#include "os/errors/errno_text.hpp"

#include <string.h>

namespace nocto {

namespace {

// The C library declares either the XSI strerror_r (returns int, fills the
// buffer) or the GNU one (returns the text, which may be a static string);
// these overloads take whichever it is.
[[maybe_unused]] std::string strerror_result(int result, const char* buffer) {
  return result == 0 ? std::string(buffer) : std::string();
}
[[maybe_unused]] std::string strerror_result(const char* result, const char*) {
  return result != nullptr ? std::string(result) : std::string();
}

}  // namespace

std::string c_library_errno_message(int error) {
  char buffer[256] = {};
  return strerror_result(::strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace nocto
