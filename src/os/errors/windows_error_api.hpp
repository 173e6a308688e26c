#pragma once

// The Windows calls that turn a failed call into an error value
// (GetLastError, FormatMessageW, LocalFree), as a narrow seam; every other
// Windows seam that reports errors extends it.

#include "os/win32/handles.hpp"

#include <cstdint>

namespace nocto::win32 {

// Values of the Windows headers that these calls pass.
inline constexpr std::uint32_t kFormatMessageAllocateBuffer = 0x00000100;
inline constexpr std::uint32_t kFormatMessageIgnoreInserts = 0x00000200;
inline constexpr std::uint32_t kFormatMessageFromSystem = 0x00001000;

// Every BOOL result is reported as true when it was nonzero.

// What it takes to turn a failed call into an error value.
class ErrorApi {
 public:
  virtual ~ErrorApi() = default;
  virtual std::uint32_t get_last_error() = 0;
  // FormatMessageW. With FORMAT_MESSAGE_ALLOCATE_BUFFER, *buffer receives
  // memory that local_free releases.
  virtual std::uint32_t format_message(std::uint32_t flags, const void* source,
                                       std::uint32_t message_id, std::uint32_t language_id,
                                       char16_t** buffer, std::uint32_t size, void* arguments) = 0;
  // LocalFree.
  virtual void local_free(void* memory) = 0;
};

// Memory that FormatMessageW allocated, released with LocalFree.
using UniqueLocalMemory =
    UniqueResource<SeamResourcePolicy<ErrorApi, char16_t*, &ErrorApi::local_free>>;

// Owns memory a call allocated; an empty owner for null.
inline UniqueLocalMemory own_local_memory(ErrorApi& api, char16_t* memory) {
  if (memory == nullptr) {
    return UniqueLocalMemory();
  }
  return UniqueLocalMemory({&api, memory});
}

// The real calls (Windows build only). Never destroyed: the Ctrl+C watcher
// looks up error messages through it until the process ends.
ErrorApi& system_error_api();

}  // namespace nocto::win32
