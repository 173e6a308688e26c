#include "os/mounts/mount_table.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace nocto {

void PrintTo(const MountEntry& e, std::ostream* os) {
  *os << "{\"" << e.source << "\", \"" << e.mount_point << "\"}";
}

namespace {

struct TableCase {
  const char* name;
  std::string text;
  std::vector<MountEntry> entries;
};

class MountTableParsing : public ::testing::TestWithParam<TableCase> {};

TEST_P(MountTableParsing, GivesSourceAndMountPointOfEachLine) {
  EXPECT_EQ(parse_mount_table(GetParam().text), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MountTableParsing,
    ::testing::Values(
        TableCase{"Plain",
                  "/dev/sda1 / ext4 rw,relatime 0 0\n"
                  "proc /proc proc rw,nosuid 0 0\n",
                  {{"/dev/sda1", "/"}, {"proc", "/proc"}}},
        TableCase{"LastLineWithoutNewline", "tmpfs /tmp tmpfs rw 0 0", {{"tmpfs", "/tmp"}}},
        TableCase{"Empty", "", {}},
        // Every escape the kernel writes, in the source and in the mount point.
        TableCase{
            "Escapes",
            "a\\040b\\011c\\012d\\134e\\043f /mnt/x\\040y\\011z\\012w\\134v\\043u ext4 rw 0 0\n",
            {{"a b\tc\nd\\e#f", "/mnt/x y\tz\nw\\v#u"}}},
        // '#' in a source is written \043 and is data, not a comment.
        TableCase{"HashInSource",
                  "server:/export\\043backup /backup nfs rw 0 0\n",
                  {{"server:/export#backup", "/backup"}}},
        // An empty source leaves the line starting with the separator: the
        // mount point is still the second field, not the first word.
        TableCase{"EmptySource",
                  " /mnt/empty tmpfs rw 0 0\n"
                  "/dev/sdb1 /data ext4 rw 0 0\n",
                  {{"", "/mnt/empty"}, {"/dev/sdb1", "/data"}}},
        // Text that only looks like an escape is kept as it is.
        TableCase{"NotAnEscape",
                  "a\\x b\\04 rw 0 0\nc\\ d\\ rw 0 0\ne\\400 /f rw 0 0\n",
                  {{"a\\x", "b\\04"}, {"c\\", "d\\"}, {"e\\400", "/f"}}},
        TableCase{"LinesWithoutMountPointSkipped",
                  "\n"
                  "lonely\n"
                  "/dev/sdc1 /c ext4 rw 0 0\n",
                  {{"/dev/sdc1", "/c"}}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// A mount point with 1,700 path parts named " ", each written \040: its line
// is over 8 KiB, longer than the buffer of the C library's reader, which cut
// it short and so named another directory.
TEST(MountTableLongLine, KeptWholeOverEightKib) {
  std::string escaped = "/mnt";
  std::string mount_point = "/mnt";
  for (int i = 0; i < 1700; ++i) {
    escaped += "/\\040";
    mount_point += "/ ";
  }
  const std::string text = "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + escaped +
                           " ext4 rw,relatime 0 0\ntmpfs /run tmpfs rw 0 0\n";
  ASSERT_GT(escaped.size(), 8192u);

  const std::vector<MountEntry> entries = parse_mount_table(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].source, "/dev/sdb1");
  EXPECT_EQ(entries[1].mount_point, mount_point);
  EXPECT_EQ(entries[2], (MountEntry{"tmpfs", "/run"}));
}

}  // namespace
}  // namespace nocto
