/*
 * Turns a Win32 error number into a WindowsError: the number is first brought into HRESULT form,
 * and that form is then used both as the stored code and to look up the message.
 */
#include "os/errors/windows_error.hpp"

#include "base/text.hpp"
#include "base/utf16.hpp"

#include <cstdio>

namespace nocto {

std::string WindowsError::text() const {
  std::string code_text = format_error_code(code);
  if (message.empty()) {
    return code_text;
  }
  return message + " (" + code_text + ")";
}

std::uint32_t windows_error_code(std::uint32_t last_error) {
  // For example, 5 becomes 0x80070005. That value is negative when read as signed, so passing it
  // in again leaves it unchanged, and 0 stays 0.
  if (static_cast<std::int32_t>(last_error) > 0) {
    return 0x80070000u | (last_error & 0xFFFFu);
  }
  return last_error;
}

std::string format_error_code(std::uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(code));
  return buffer;
}

std::string system_message(win32::ErrorApi& api, std::uint32_t code) {
  char16_t* allocated = nullptr;
  const std::uint32_t length =
      api.format_message(win32::kFormatMessageAllocateBuffer | win32::kFormatMessageIgnoreInserts |
                             win32::kFormatMessageFromSystem,
                         nullptr, code, 0, &allocated, 0, nullptr);
  // Released when the message has been read.
  const win32::UniqueLocalMemory buffer = win32::own_local_memory(api, allocated);
  // The owner exists before this test, so memory that came with a length of 0 is released too.
  if (length == 0 || !buffer) {
    return {};
  }
  // The view takes its end from the returned length, and the conversion copies the text before the
  // buffer is released.
  const std::string message =
      utf16_to_utf8_replacing_surrogates(std::u16string_view(buffer.get().value, length));
  return std::string(trim_trailing_space(message));
}

WindowsError windows_error(win32::ErrorApi& api, std::uint32_t error) {
  const std::uint32_t code = windows_error_code(error);
  return WindowsError{code, system_message(api, code)};
}

WindowsError last_windows_error(win32::ErrorApi& api) {
  return windows_error(api, api.get_last_error());
}

}  // namespace nocto
