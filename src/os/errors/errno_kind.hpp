#pragma once

// The category names of errno values (POSIX build only).

#include <string_view>

namespace nocto {

// The category of an errno value, by the names that the debug form of an
// operating-system error shows: "PermissionDenied" for EPERM and EACCES,
// "NotFound" for ENOENT, and so on; "Uncategorized" for a value without one.
std::string_view errno_kind(int code);

}  // namespace nocto
