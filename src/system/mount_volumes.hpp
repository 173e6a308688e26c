#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/flush.hpp"

namespace nocto {

// One line of the mount table.
struct MountEntry {
  std::string source;
  std::string mount_point;
};

enum class SyncOutcome { synced, sync_failed, not_opened };

// The calls a flush of mounted file systems is made of.
class MountApi {
 public:
  virtual ~MountApi() = default;
  // The mount table in its own order; empty when it cannot be read.
  virtual std::vector<MountEntry> mounts() = 0;
  // The device number when path names a block device (symbolic links
  // followed), nothing otherwise.
  virtual std::optional<std::uint64_t> block_device(const std::string& path) = 0;
  // Opens the directory read-only and writes out the file system it is on
  // with syncfs.
  virtual SyncOutcome sync_file_system(const std::string& mount_point) = 0;
};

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
// line feed) and the backslash as "\" and three octal digits, the way the
// mount table writes them.
std::string mount_point_label(const std::string& mount_point);

}  // namespace nocto

namespace nocto {

// The real calls (Linux build only).
MountApi& system_mount_api();

}  // namespace nocto
