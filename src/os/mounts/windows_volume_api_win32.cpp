// The volume seam, each call forwarded unchanged to the system.

#include "os/mounts/windows_volume_api.hpp"

#include <windows.h>

namespace nocto::win32 {

namespace {

// On Windows wchar_t is 16 bits wide like char16_t, so the text is passed on without a copy and
// the result is valid only as long as text is.
const wchar_t* wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

class SystemVolumeApi final : public VolumeApi {
 public:
  // Bit 0 stands for A:, bit 1 for B: and so on; 0 means the call failed.
  std::uint32_t get_logical_drives() override { return ::GetLogicalDrives(); }

  Handle create_file(const char16_t* path, std::uint32_t desired_access, std::uint32_t share_mode,
                     const void* security_attributes, std::uint32_t creation_disposition,
                     std::uint32_t flags_and_attributes, Handle template_file) override {
    // CreateFileW takes a non-const attributes pointer, hence the const_cast. A failed open comes
    // back as INVALID_HANDLE_VALUE, not null.
    return ::CreateFileW(wide(path), desired_access, share_mode,
                         const_cast<LPSECURITY_ATTRIBUTES>(
                             static_cast<const SECURITY_ATTRIBUTES*>(security_attributes)),
                         creation_disposition, flags_and_attributes, template_file);
  }

  bool flush_file_buffers(Handle handle) override { return ::FlushFileBuffers(handle) != FALSE; }

  bool close_handle(Handle handle) override { return ::CloseHandle(handle) != FALSE; }
};

}  // namespace

VolumeApi& system_volume_api() {
  static SystemVolumeApi api;
  return api;
}

}  // namespace nocto::win32
