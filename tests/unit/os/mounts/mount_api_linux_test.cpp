#include "actions/mount_volumes.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

// The real mount table and calls of this machine; syncfs only writes out
// buffers, so running it here is harmless.

TEST(SystemMountApi, OnlyAbsolutePathsToBlockDevicesCount) {
  MountApi& api = system_mount_api();
  EXPECT_FALSE(api.block_device("proc"));  // a file system name, never a path
  EXPECT_FALSE(api.block_device(""));
  EXPECT_FALSE(api.block_device("/proc"));
  EXPECT_FALSE(api.block_device("/dev/null"));  // a character device
  EXPECT_FALSE(api.block_device("/nonexistent/device"));
}

TEST(SystemMountApi, ReadsTheMountTable) {
  const std::vector<MountEntry> mounts = system_mount_api().mounts();
  // At least /proc, through which the table is read; escapes such as \040
  // for a space are undone.
  ASSERT_FALSE(mounts.empty());
  for (const MountEntry& entry : mounts) {
    EXPECT_EQ(entry.mount_point.front(), '/') << entry.mount_point;
    EXPECT_EQ(entry.mount_point.find("\\040"), std::string::npos) << entry.mount_point;
  }
}

TEST(SystemMountApi, SyncsAnOpenableDirectoryAndReportsOneThatIsNot) {
  MountApi& api = system_mount_api();
  EXPECT_EQ(api.sync_file_system("/"), SyncOutcome::synced);
  EXPECT_EQ(api.sync_file_system("/nonexistent/mount/point"), SyncOutcome::not_opened);
  // A regular file is not a mount point: the open insists on a directory.
  EXPECT_EQ(api.sync_file_system("/proc/self/mounts"), SyncOutcome::not_opened);
}

}  // namespace
}  // namespace nocto
