/*
 * Turns a Windows error code into text a user can read. last_system_error takes the thread's last
 * error, brings it into HRESULT form and asks the system for its message, which arrives as UTF-16
 * in a buffer the system allocates. That text is converted to UTF-8 and trimmed before the buffer
 * is freed. SystemError::text then joins message and code, or gives the code alone when no message
 * was found.
 */
#include "system/system_error.hpp"

#include <cstdio>

namespace nocto {

std::string SystemError::text() const {
  const std::string code_text = format_error_code(code);
  if (message.empty()) {
    return code_text;
  }
  return message + " (" + code_text + ")";
}

std::uint32_t system_error_code(std::uint32_t last_error) {
  // Positive as a signed number means a plain Win32 code: 5 becomes 0x80070005. Zero, and values
  // with the top bit set (already an HRESULT), pass unchanged.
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

namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_high_surrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Frees FormatMessageW's buffer when the message has been read.
class LocalBuffer {
 public:
  explicit LocalBuffer(win32::ErrorApi& api) : api_(api) {}
  ~LocalBuffer() {
    if (data_ != nullptr) {
      api_.local_free(data_);
    }
  }
  LocalBuffer(const LocalBuffer&) = delete;
  LocalBuffer& operator=(const LocalBuffer&) = delete;

  // For one call per object: a second pointer written here would replace the first, which would
  // then never be freed.
  char16_t** out() { return &data_; }
  const char16_t* get() const { return data_; }

 private:
  win32::ErrorApi& api_;
  char16_t* data_ = nullptr;
};

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (is_high_surrogate(u) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                         (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      append_utf8(out, c);
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      // A surrogate without its partner has no valid UTF-8 form, so U+FFFD stands in for it.
      append_utf8(out, U'\uFFFD');
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string_view trim_trailing_space(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t\n\v\f\r");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string system_message(win32::ErrorApi& api, std::uint32_t code) {
  LocalBuffer buffer(api);
  // No arguments are passed for inserts, so placeholders such as %1 must be left as they are.
  const std::uint32_t length =
      api.format_message(win32::kFormatMessageAllocateBuffer | win32::kFormatMessageIgnoreInserts |
                             win32::kFormatMessageFromSystem,
                         nullptr, code, 0, buffer.out(), 0, nullptr);
  if (length == 0 || buffer.get() == nullptr) {
    return {};
  }
  const std::string message = utf16_to_utf8(std::u16string_view(buffer.get(), length));
  // System messages usually end in a line break, which would otherwise split the message from the
  // code in text().
  return std::string(trim_trailing_space(message));
}

SystemError last_system_error(win32::ErrorApi& api) {
  // Read before the message is fetched, since that call can change the last error.
  const std::uint32_t code = system_error_code(api.get_last_error());
  return SystemError{code, system_message(api, code)};
}

}  // namespace nocto
