#include "actions/mount_volumes.hpp"

#include "base/outside_text.hpp"

#include <map>
#include <set>

namespace nocto {

std::string mount_point_label(const std::string& mount_point) {
  return terminal_safe(mount_point, Backslash::escaped);
}

std::vector<Volume> MountVolumeFlusher::volumes() {
  const std::vector<MountEntry> mounts = api_.mounts();
  // A file system mounted over by a later entry is out of reach by its mount
  // point: opening that path would flush the one on top, and report the
  // hidden one as flushed.
  std::map<std::string, std::size_t> last_at;
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    last_at[mounts[i].mount_point] = i;
  }
  std::vector<Volume> volumes;
  std::set<std::uint64_t> seen;
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const MountEntry& entry = mounts[i];
    if (last_at[entry.mount_point] != i) {
      continue;
    }
    const std::optional<std::uint64_t> device = api_.block_device(entry.source);
    if (!device || !seen.insert(*device).second) {
      continue;
    }
    volumes.push_back(Volume{mount_point_label(entry.mount_point), entry.mount_point});
  }
  return volumes;
}

VolumeFlush MountVolumeFlusher::flush(const Volume& volume) {
  switch (api_.sync_file_system(volume.path)) {
    case SyncOutcome::synced:
      return VolumeFlush::flushed;
    case SyncOutcome::sync_failed:
      return VolumeFlush::flush_failed;
    case SyncOutcome::not_opened:
      break;
  }
  return VolumeFlush::not_opened;
}

}  // namespace nocto
