#include "actions/windows_volumes.hpp"

#include <string>

namespace nocto {

namespace {

// An open volume, closed when its flush is done; empty when it cannot be
// opened.
win32::UniqueHandle<win32::VolumeApi> open_volume(win32::VolumeApi& api, const std::u16string& path,
                                                  std::uint32_t access) {
  return win32::own_handle(
      api, api.create_file(path.c_str(), access, win32::kFileShareRead | win32::kFileShareWrite,
                           nullptr, win32::kOpenExisting, win32::kFileAttributeNormal, nullptr));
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
    const auto handle = open_volume(api_, path, win32::kGenericRead | win32::kGenericWrite);
    if (handle) {
      return api_.flush_file_buffers(handle.get().value) ? VolumeFlush::flushed
                                                         : VolumeFlush::flush_failed;
    }
  }
  const auto handle = open_volume(api_, path, win32::kGenericRead);
  if (handle) {
    return api_.flush_file_buffers(handle.get().value) ? VolumeFlush::flushed_read_only
                                                       : VolumeFlush::read_only_flush_failed;
  }
  return VolumeFlush::not_opened;
}

}  // namespace nocto
