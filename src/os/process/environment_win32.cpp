#include "os/process/environment.hpp"

#include "base/grow_buffer.hpp"
#include "base/utf16.hpp"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace nocto {

namespace {

const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The process environment through its UTF-16 form, so that a value reads the
// same whatever the ANSI code page.
class Win32Environment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    const std::u16string wide_name = utf8_to_utf16(name);
    DWORD error = ERROR_SUCCESS;
    // Too small, the call returns what it takes, with the terminating NUL.
    const std::optional<std::wstring> value =
        fill_growing_buffer<wchar_t>(64, SIZE_MAX, [&](wchar_t* data, std::size_t capacity) {
          // A set but empty variable also gives 0; only the error tells it
          // apart.
          SetLastError(ERROR_SUCCESS);
          const DWORD size =
              GetEnvironmentVariableW(wide(wide_name), data, static_cast<DWORD>(capacity));
          error = GetLastError();
          return size;
        });
    if (!value) {
      if (error == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();
    }
    return utf16_to_utf8_replacing_surrogates(
        std::u16string_view(reinterpret_cast<const char16_t*>(value->data()), value->size()));
  }
};

}  // namespace

const Environment& process_environment() {
  static const Win32Environment env;
  return env;
}

}  // namespace nocto
