#pragma once

// The C library's message for an errno value, the one place errno becomes
// text.

#include <string>

namespace nocto {

// The C library's message for error, without trailing whitespace and with
// any control character escaped (base/outside_text); "Unknown error" and the
// number when the library has none.
std::string errno_text(int error);

// The C library's own message for error as it gives it, or an empty string
// when it has none; one implementation per platform.
std::string c_library_errno_message(int error);

// The text and the number: "No such file or directory (errno 2)".
std::string errno_text_and_number(int error);

}  // namespace nocto
