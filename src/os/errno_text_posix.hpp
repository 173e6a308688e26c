#pragma once

// POSIX builds only: the C library's message for an errno value.

#include <string>

namespace nocto {

// strerror_r's text for error, without trailing whitespace.
std::string errno_text(int error);

}  // namespace nocto
