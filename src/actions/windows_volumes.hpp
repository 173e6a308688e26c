#pragma once

// The Windows flusher: the drive letters' volume devices, over the Win32 volume
// seam (portable logic, tested on every platform).

#include "actions/flush.hpp"
#include "os/mounts/windows_volume_api.hpp"

namespace nocto {

// The drives A to Z that exist, each flushed through its volume device
// (\\.\X:), opened for reading and writing or, failing that, for reading only.
class WindowsVolumeFlusher final : public VolumeFlusher {
 public:
  explicit WindowsVolumeFlusher(win32::VolumeApi& api) : api_(api) {}

  std::vector<Volume> volumes() override;
  VolumeFlush flush(const Volume& volume) override;

 private:
  win32::VolumeApi& api_;
};

}  // namespace nocto
