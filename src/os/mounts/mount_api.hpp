#pragma once

// The mount table, block devices and syncfs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// One line of the mount table.
struct MountEntry {
  std::string source;
  std::string mount_point;

  friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

// The entries of a mount table in the kernel's text form (/proc/self/mounts):
// one line per mount, fields separated by spaces, with space, tab, newline,
// backslash and '#' inside a field written as \040, \011, \012, \134 and
// \043. Lines may be of any length. An empty source leaves the line starting
// with the separator. A line without a mount point is skipped.
std::vector<MountEntry> parse_mount_table(std::string_view text);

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
