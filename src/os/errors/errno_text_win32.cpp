#include "os/errors/errno_text.hpp"

#include <system_error>

namespace nocto {

// The Windows C runtime has no strerror_r; the standard library's generic
// category asks it for the same text.
std::string c_library_errno_message(int error) {
  return std::generic_category().message(error);
}

}  // namespace nocto
