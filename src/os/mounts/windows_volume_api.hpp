#pragma once

// The Windows calls that a flush of every drive is made of, as a narrow
// seam: the drives, and direct access to their volumes.

#include "os/win32/handles.hpp"

#include <cstdint>

namespace nocto::win32 {

// Values of the Windows headers that these calls pass.
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kFileShareRead = 0x00000001;
inline constexpr std::uint32_t kFileShareWrite = 0x00000002;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileAttributeNormal = 0x00000080;

// The drives and direct access to their volumes.
class VolumeApi {
 public:
  virtual ~VolumeApi() = default;
  virtual std::uint32_t get_logical_drives() = 0;
  // CreateFileW; the security attributes and the template are always null.
  virtual Handle create_file(const char16_t* path, std::uint32_t desired_access,
                             std::uint32_t share_mode, const void* security_attributes,
                             std::uint32_t creation_disposition, std::uint32_t flags_and_attributes,
                             Handle template_file) = 0;
  virtual bool flush_file_buffers(Handle handle) = 0;
  virtual bool close_handle(Handle handle) = 0;
};

// The real calls (Windows build only).
VolumeApi& system_volume_api();

}  // namespace nocto::win32
