#pragma once

// The real GetLastError, FormatMessageW and LocalFree, for the error seam
// itself and for every Windows seam that reports errors through it (Windows
// build only).

#include "os/errors/windows_error_api.hpp"

#include <windows.h>

#include <cstdint>

namespace nocto::win32 {

template <class Base>
class SystemErrorCalls : public Base {
 public:
  std::uint32_t get_last_error() override { return ::GetLastError(); }

  std::uint32_t format_message(std::uint32_t flags, const void* source, std::uint32_t message_id,
                               std::uint32_t language_id, char16_t** buffer, std::uint32_t size,
                               void* arguments) override {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address
    // of the pointer that receives the allocation.
    return ::FormatMessageW(flags, source, message_id, language_id,
                            reinterpret_cast<LPWSTR>(buffer), size,
                            static_cast<va_list*>(arguments));
  }

  void local_free(void* memory) override { ::LocalFree(memory); }
};

}  // namespace nocto::win32
