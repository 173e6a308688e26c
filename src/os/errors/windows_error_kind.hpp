#pragma once

// The category names of Windows error codes (portable logic).

#include <cstdint>
#include <string_view>

namespace nocto {

// The category of a Windows error code (GetLastError), by the names that the
// debug form of an operating-system error shows: "PermissionDenied" for
// ERROR_ACCESS_DENIED, "NotFound" for ERROR_FILE_NOT_FOUND, and so on;
// "Uncategorized" for a code without one.
std::string_view windows_error_kind(std::int32_t code);

}  // namespace nocto
