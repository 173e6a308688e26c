#include <windows.h>

#include <string>

#include "console/environment.hpp"

namespace nocto {

namespace {

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  }
  return narrow;
}

// The process environment through its UTF-16 form, so that a value reads the
// same whatever the ANSI code page.
class Win32Environment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const std::wstring wide_name = to_utf16(name);
    std::wstring value(64, L'\0');
    for (;;) {
      // A set but empty variable also gives 0; only the error tells it apart.
      SetLastError(ERROR_SUCCESS);
      const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                 static_cast<DWORD>(value.size()));
      if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
          return std::nullopt;
        }
        return std::string();
      }
      if (size < value.size()) {
        value.resize(size);
        return to_utf8(value);
      }
      // Too small: size is what it takes, with the terminating NUL.
      value.assign(size, L'\0');
    }
  }
};

}  // namespace

const Environment& process_environment() {
  static const Win32Environment env;
  return env;
}

}  // namespace nocto
