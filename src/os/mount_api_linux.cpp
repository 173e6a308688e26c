// The mount table, block devices and syncfs of this Linux system.

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/mount_api.hpp"

namespace nocto {

namespace {

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The mount table opened with setmntent, closed with endmntent.
class MountTable {
 public:
  explicit MountTable(const char* path) : file_(::setmntent(path, "re")) {}
  ~MountTable() {
    if (file_ != nullptr) {
      ::endmntent(file_);
    }
  }
  MountTable(const MountTable&) = delete;
  MountTable& operator=(const MountTable&) = delete;

  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

class SystemMountApi final : public MountApi {
 public:
  std::vector<MountEntry> mounts() override {
    // The process's own view of the mounts, in the order they were made;
    // getmntent undoes the octal escapes of spaces and the like.
    std::vector<MountEntry> entries;
    MountTable table("/proc/self/mounts");
    if (table.get() == nullptr) {
      return entries;
    }
    struct mntent entry;
    char buffer[8192];
    while (::getmntent_r(table.get(), &entry, buffer, sizeof buffer) != nullptr) {
      entries.push_back(MountEntry{entry.mnt_fsname, entry.mnt_dir});
    }
    return entries;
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
    if (!fd.valid()) {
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
