// The mount table, block devices and syncfs of this Linux system.

#include "os/mounts/mount_api.hpp"

#include "os/posix/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace nocto {

namespace {

// The whole file, however long its lines; nothing when it cannot be opened
// or a read fails. Files under /proc report no size, so it is read in chunks
// until the end.
std::optional<std::string> read_whole_file(const char* path) {
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return std::nullopt;
  }
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

class SystemMountApi final : public MountApi {
 public:
  std::vector<MountEntry> mounts() override {
    // The process's own view of the mounts, in the order they were made.
    const std::optional<std::string> table = read_whole_file("/proc/self/mounts");
    if (!table) {
      return {};
    }
    return parse_mount_table(*table);
  }

  std::optional<std::uint64_t> block_device(const std::string& path) override {
    struct stat st;
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_rdev);
  }

  SyncOutcome sync_file_system(const std::string& mount_point) override {
    UniqueFd fd(::open(mount_point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
      return SyncOutcome::not_opened;
    }
    return ::syncfs(fd.get()) == 0 ? SyncOutcome::synced : SyncOutcome::sync_failed;
  }
};

}  // namespace

MountApi& system_mount_api() {
  static SystemMountApi api;
  return api;
}

}  // namespace nocto
