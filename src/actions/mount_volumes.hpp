#pragma once

// The Linux flusher: the mounted block-device file systems from the mount
// table, each written out with syncfs.

#include "actions/flush.hpp"
#include "os/mounts/mount_api.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nocto {

// Every mounted file system that lives on a block device, in mount-table
// order, shown by its mount point. A block device mounted more than once (a
// bind mount, a second subvolume) is one file system and is flushed once,
// under its first mount point. Virtual and network file systems (proc, tmpfs,
// overlay, NFS...) have no block device behind them and hold no buffers of a
// disk, so they are left out.
//
// Linux opens a mount point read-only only, and syncfs through that
// descriptor writes out the whole file system: it is the first and only
// handle, so a mount point flushed through it is listed and counted, one that
// fails to open or to sync counts as failed.
class MountVolumeFlusher final : public VolumeFlusher {
 public:
  explicit MountVolumeFlusher(MountApi& api) : api_(api) {}

  std::vector<Volume> volumes() override;
  VolumeFlush flush(const Volume& volume) override;

 private:
  MountApi& api_;
};

// The mount point as shown: control characters (a mount point may contain a
// line feed or an escape sequence, C1 ones included), bytes that are not
// UTF-8 and the backslash as "\" and three octal digits, the way the mount
// table writes them.
std::string mount_point_label(const std::string& mount_point);

}  // namespace nocto
