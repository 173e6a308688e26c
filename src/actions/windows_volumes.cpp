#include "actions/windows_volumes.hpp"

#include <string>

namespace nocto {

namespace {

using win32::Handle;

// An open volume, closed when its flush is done.
class VolumeHandle {
 public:
  VolumeHandle(win32::VolumeApi& api, Handle handle) : api_(api), handle_(handle) {}
  ~VolumeHandle() {
    if (valid()) {
      (void)api_.close_handle(handle_);
    }
  }
  VolumeHandle(const VolumeHandle&) = delete;
  VolumeHandle& operator=(const VolumeHandle&) = delete;

  bool valid() const { return handle_ != nullptr && handle_ != win32::invalid_handle_value(); }
  Handle get() const { return handle_; }

 private:
  win32::VolumeApi& api_;
  Handle handle_;
};

Handle open_volume(win32::VolumeApi& api, const std::u16string& path, std::uint32_t access) {
  return api.create_file(path.c_str(), access, win32::kFileShareRead | win32::kFileShareWrite,
                         nullptr, win32::kOpenExisting, win32::kFileAttributeNormal, nullptr);
}

}  // namespace

std::vector<Volume> WindowsVolumeFlusher::volumes() {
  // Bits 26 to 31 name no drive letter.
  const std::uint32_t mask = api_.get_logical_drives();
  std::vector<Volume> volumes;
  for (int i = 0; i < 26; ++i) {
    if ((mask >> i) & 1u) {
      const char letter = static_cast<char>('A' + i);
      volumes.push_back(
          Volume{std::string{letter, ':'}, std::string{'\\', '\\', '.', '\\', letter, ':'}});
    }
  }
  return volumes;
}

VolumeFlush WindowsVolumeFlusher::flush(const Volume& volume) {
  // The path is plain ASCII, so each byte is one UTF-16 code unit.
  const std::u16string path(volume.path.begin(), volume.path.end());
  {
    VolumeHandle handle(api_, open_volume(api_, path, win32::kGenericRead | win32::kGenericWrite));
    if (handle.valid()) {
      return api_.flush_file_buffers(handle.get()) ? VolumeFlush::flushed
                                                   : VolumeFlush::flush_failed;
    }
  }
  VolumeHandle handle(api_, open_volume(api_, path, win32::kGenericRead));
  if (handle.valid()) {
    return api_.flush_file_buffers(handle.get()) ? VolumeFlush::flushed_read_only
                                                 : VolumeFlush::read_only_flush_failed;
  }
  return VolumeFlush::not_opened;
}

}  // namespace nocto
