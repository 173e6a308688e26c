#pragma once

// The seam over the mount table, block devices and syncfs.

#include "os/mounts/mount_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nocto {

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

// The real calls (Linux build only).
MountApi& system_mount_api();

}  // namespace nocto
