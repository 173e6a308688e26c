#pragma once

// WindowsError: a failed Windows call's code and message, read through the
// error seam (portable logic, tested on every platform).

#include "os/errors/windows_error_api.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

// A failed Windows call: its code, in the HRESULT form for Win32 errors, and
// the system's message for it (empty when the system has none).
struct WindowsError {
  std::uint32_t code = 0;
  std::string message;

  // The message, a space and the code as "(0x" eight upper-case hex digits
  // ")"; the code alone when there is no message.
  std::string text() const;
};

// The code of a failure whose GetLastError was last_error: a positive value
// (read as signed) becomes 0x80070000 | (e & 0xFFFF), anything else stays.
std::uint32_t windows_error_code(std::uint32_t last_error);

// "0x" and the code as eight upper-case hexadecimal digits.
std::string format_error_code(std::uint32_t code);

// The system's message for code, or an empty string when it has none.
std::string system_message(win32::ErrorApi& api, std::uint32_t code);

// The error of a call that reported the Win32 error code error itself
// rather than through GetLastError.
WindowsError windows_error(win32::ErrorApi& api, std::uint32_t error);

// The error of the call that has just failed. Reads GetLastError first, before
// anything else can overwrite it.
WindowsError last_windows_error(win32::ErrorApi& api);

}  // namespace nocto
