/*
 * Checks flush_volumes with three kinds of VolumeFlusher: one that replays scripted outcomes, one
 * over a fake Windows volume API and one over a fake mount table. In each case the flusher lists
 * volumes and flushes them one by one, while flush_volumes turns the outcomes into the printed
 * list, the final count and a success or failure status. The scripted tests pin down that
 * counting; the Windows and mount tests pin down which volumes are chosen and which system calls
 * are made for them. The fakes log their calls in order, so most expectations compare whole logs
 * or whole output texts.
 */
#include "actions/flush.hpp"

#include "actions/mount_volumes.hpp"
#include "actions/windows_volumes.hpp"
#include "fakes.hpp"
#include "win32_fakes.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace nocto {
namespace {

using testing::FakeOutput;
using testing::FakeVolumeApi;

// GENERIC_READ and GENERIC_WRITE together, then GENERIC_READ alone. The access is half of the key
// by which the fake refuses an open or fails a flush, and it appears in every open, flush and
// close line of the log.
constexpr std::uint32_t kReadWrite = 0xC0000000;
constexpr std::uint32_t kReadOnly = 0x80000000;

// Volumes whose outcomes are given by the test.
class ScriptedFlusher final : public VolumeFlusher {
 public:
  // The order of the script is the order in which the volumes are listed and flushed.
  explicit ScriptedFlusher(std::vector<std::pair<std::string, VolumeFlush>> script)
      : script_(std::move(script)) {}
  std::vector<Volume> volumes() override {
    std::vector<Volume> v;
    for (const auto& [label, outcome] : script_) {
      // The label doubles as the path, because flush() looks the outcome up by path.
      v.push_back(Volume{label, label});
    }
    return v;
  }
  VolumeFlush flush(const Volume& volume) override {
    for (const auto& [label, outcome] : script_) {
      if (label == volume.path) {
        return outcome;
      }
    }
    // Reached only for a path outside the script, which volumes() never hands out. With a repeated
    // label the first outcome wins.
    return VolumeFlush::not_opened;
  }

 private:
  std::vector<std::pair<std::string, VolumeFlush>> script_;
};

struct CountCase {
  // Becomes the end of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::pair<std::string, VolumeFlush>> volumes;
  // The entire text written, not a part of it: list, count and blank line.
  std::string output;
  bool ok;
};

class FlushCounting : public ::testing::TestWithParam<CountCase> {};

// Which volumes are listed, what the final count says, and when the whole
// flush is a failure.
TEST_P(FlushCounting, ListsCountsAndDecides) {
  const CountCase& c = GetParam();
  ScriptedFlusher flusher(c.volumes);
  FakeOutput out;
  Status<std::string> result = flush_volumes(flusher, out);
  EXPECT_EQ(out.text(), c.output);
  EXPECT_EQ(result.ok(), c.ok);
  // A wrong status has already been reported by the EXPECT above, which does not stop the test, so
  // the message is read only when there is one.
  if (!result.ok()) {
    EXPECT_EQ(result.error(), "\nFailed to flush any drives");
  }
}

using enum VolumeFlush;

// The flush fails only when no volume was flushed and at least one counted as failed.
// OneFlushedOthersFailed has two failures but one flushed drive, so it succeeds;
// ReadOnlyFlushFailedWithAFailure has none flushed and D: failed, so it does not. NoVolumes has
// nothing flushed and nothing failed, which is a success.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FlushCounting,
    ::testing::Values(
        CountCase{
            "NoVolumes", {}, "Flushing file system : \nFlush completed for  : 0 drives\n\n", true},
        CountCase{"TwoFlushed",
                  {{"C:", flushed}, {"D:", flushed}},
                  "Flushing file system : C: D: \nFlush completed for  : 2 drives\n\n",
                  true},
        CountCase{"EveryOpenRefused",
                  {{"C:", not_opened}, {"D:", not_opened}},
                  "Flushing file system : \nFlush completed for  : 0 drives\n\n",
                  false},
        CountCase{"OneFlushedOthersFailed",
                  {{"A:", not_opened}, {"C:", flush_failed}, {"D:", flushed}},
                  "Flushing file system : D: \nFlush completed for  : 1 drives\n\n",
                  true},
        // Flushed through the lesser handle: counted, not listed.
        CountCase{"ReadOnlyFlushCountedNotListed",
                  {{"C:", flushed}, {"D:", flushed_read_only}},
                  "Flushing file system : C: \nFlush completed for  : 2 drives\n\n",
                  true},
        CountCase{"OnlyReadOnlyFlushed",
                  {{"C:", not_opened}, {"D:", flushed_read_only}},
                  "Flushing file system : \nFlush completed for  : 1 drives\n\n",
                  true},
        // Opened read-only but not flushed: neither counter moves, so with
        // nothing else there is no failure either.
        CountCase{"ReadOnlyFlushFailedAlone",
                  {{"C:", read_only_flush_failed}},
                  "Flushing file system : \nFlush completed for  : 0 drives\n\n",
                  true},
        CountCase{"ReadOnlyFlushFailedWithAFailure",
                  {{"C:", read_only_flush_failed}, {"D:", flush_failed}},
                  "Flushing file system : \nFlush completed for  : 0 drives\n\n",
                  false}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Windows: the drive scan and the two-step open.

std::string create(const std::string& drive, std::uint32_t access) {
  // The log line of an open: the first 0x3 shares the volume for reading and writing, the second
  // is OPEN_EXISTING, and 0x80 is FILE_ATTRIBUTE_NORMAL. Sharing matters because a mounted volume
  // is in use by others.
  return "CreateFileW(\"\\\\.\\" + drive + "\", " + testing::hex(access) +
         ", 0x3, null, 0x3, 0x80, null)";
}
// The log names a handle by the path and access it was opened with, so a flush or close can be
// matched to one of the two possible opens.
std::string flush(const std::string& drive, std::uint32_t access) {
  return "FlushFileBuffers(\"\\\\.\\" + drive + "\", " + testing::hex(access) + ")";
}
std::string close(const std::string& drive, std::uint32_t access) {
  return "CloseHandle(\"\\\\.\\" + drive + "\", " + testing::hex(access) + ")";
}

// Bit 0 of the mask is A, so bits 2, 3 and 25 are C, D and Z, while 0xFC000000 sets bits 26 to 31.
// A scan that ran past bit 25 would add entries to both the output and the log.
TEST(WindowsFlush, VisitsDrivesInLetterOrderAndOnlyThoseInTheMask) {
  FakeVolumeApi api;
  // C, D and Z, and the bits above Z, which name no drive.
  api.mask = (1u << 2) | (1u << 3) | (1u << 25) | 0xFC000000u;
  WindowsVolumeFlusher flusher(api);
  FakeOutput out;
  EXPECT_TRUE(flush_volumes(flusher, out).ok());
  EXPECT_EQ(out.text(), "Flushing file system : C: D: Z: \nFlush completed for  : 3 drives\n\n");
  // The mask is asked for once, and each drive is opened, flushed and closed before the next is
  // opened, so no two handles are held at a time.
  const std::vector<std::string> expected = {
      "GetLogicalDrives()",    create("C:", kReadWrite), flush("C:", kReadWrite),
      close("C:", kReadWrite), create("D:", kReadWrite), flush("D:", kReadWrite),
      close("D:", kReadWrite), create("Z:", kReadWrite), flush("Z:", kReadWrite),
      close("Z:", kReadWrite),
  };
  EXPECT_EQ(api.log, expected);
}

// With no drive in the mask nothing can fail, so zero drives is a success here, unlike zero drives
// after refusals. The log holds the scan alone, with no open attempted.
TEST(WindowsFlush, NoDrivesGivesZeroAndSuccess) {
  FakeVolumeApi api;
  WindowsVolumeFlusher flusher(api);
  FakeOutput out;
  EXPECT_TRUE(flush_volumes(flusher, out).ok());
  EXPECT_EQ(out.text(), "Flushing file system : \nFlush completed for  : 0 drives\n\n");
  EXPECT_EQ(api.log, std::vector<std::string>{"GetLogicalDrives()"});
}

TEST(WindowsFlush, VolumePathIsTheDeviceOfTheDriveWithItsTerminator) {
  // The fake reads the path up to its NUL, so an exact match shows both.
  FakeVolumeApi api;
  api.mask = 1u << 2;
  WindowsVolumeFlusher flusher(api);
  const std::vector<Volume> volumes = flusher.volumes();
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].label, "C:");
  EXPECT_EQ(volumes[0].path, std::string("\\\\.\\C:"));
  // Two backslashes, a dot, a backslash, the letter and the colon make six; the terminator is not
  // counted as part of the string.
  EXPECT_EQ(volumes[0].path.size(), 6u);
}

struct DriveCase {
  const char* name;
  bool read_write_opens;
  // Matters only when the read-write open fails; the rows where that one succeeds set this to true
  // to show that it is not tried.
  bool read_only_opens;
  // Applies to whichever handle the row ends up with.
  bool flush_works;
  // The complete log expected, in order, so a missing or an extra call fails the row.
  std::vector<std::string> calls;
  VolumeFlush outcome;
};

class WindowsDriveOutcome : public ::testing::TestWithParam<DriveCase> {};

// The rows of the outcome table: the read-only open comes only after the
// read-write one failed, and every opened handle is closed.
TEST_P(WindowsDriveOutcome, FollowsTheTwoStepOpen) {
  const DriveCase& c = GetParam();
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, but a null handle has to count as refused
  // too. Each pass makes a new fake, so its log starts empty.
  for (win32::Handle refusal : {win32::invalid_handle_value(), win32::Handle{nullptr}}) {
    FakeVolumeApi api;
    if (!c.read_write_opens) {
      // The key holds the path with the quotes around it, as it stands in the log; without them
      // the refusal would not match.
      api.refused[{"\"\\\\.\\C:\"", kReadWrite}] = refusal;
    }
    if (!c.read_only_opens) {
      api.refused[{"\"\\\\.\\C:\"", kReadOnly}] = refusal;
    }
    if (!c.flush_works) {
      // Both accesses are marked, since the row decides which handle the flush gets.
      api.flush_fails.insert({"\"\\\\.\\C:\"", kReadWrite});
      api.flush_fails.insert({"\"\\\\.\\C:\"", kReadOnly});
    }
    WindowsVolumeFlusher flusher(api);
    // Calling flush() directly skips the drive scan, so no GetLogicalDrives() appears in the
    // expected calls.
    EXPECT_EQ(flusher.flush(Volume{"C:", "\\\\.\\C:"}), c.outcome);
    EXPECT_EQ(api.log, c.calls);
    EXPECT_EQ(api.open_handles(), 0u);
  }
}

// ReadWriteFlushFails shows that a failed flush is final: the read-only open would work but is not
// tried. In NeitherOpens the log ends after two opens, because a refused handle is neither flushed
// nor closed.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowsDriveOutcome,
    ::testing::Values(
        DriveCase{"ReadWriteFlushed",
                  true,
                  true,
                  true,
                  {create("C:", kReadWrite), flush("C:", kReadWrite), close("C:", kReadWrite)},
                  VolumeFlush::flushed},
        DriveCase{"ReadWriteFlushFails",
                  true,
                  true,
                  false,
                  {create("C:", kReadWrite), flush("C:", kReadWrite), close("C:", kReadWrite)},
                  VolumeFlush::flush_failed},
        DriveCase{"ReadOnlyFlushed",
                  false,
                  true,
                  true,
                  {create("C:", kReadWrite), create("C:", kReadOnly), flush("C:", kReadOnly),
                   close("C:", kReadOnly)},
                  VolumeFlush::flushed_read_only},
        DriveCase{"ReadOnlyFlushFails",
                  false,
                  true,
                  false,
                  {create("C:", kReadWrite), create("C:", kReadOnly), flush("C:", kReadOnly),
                   close("C:", kReadOnly)},
                  VolumeFlush::read_only_flush_failed},
        DriveCase{"NeitherOpens",
                  false,
                  false,
                  true,
                  {create("C:", kReadWrite), create("C:", kReadOnly)},
                  VolumeFlush::not_opened}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

// Each drive is refused for both accesses, so both end as not_opened: none flushed and two failed,
// which makes the whole flush a failure.
TEST(WindowsFlush, EveryVolumeRefusedFailsWithZeroDrives) {
  // As for a user without the right to open volumes directly.
  FakeVolumeApi api;
  api.mask = (1u << 2) | (1u << 3);
  for (const char* drive : {"\"\\\\.\\C:\"", "\"\\\\.\\D:\""}) {
    api.refused[{drive, kReadWrite}] = win32::invalid_handle_value();
    api.refused[{drive, kReadOnly}] = win32::invalid_handle_value();
  }
  WindowsVolumeFlusher flusher(api);
  FakeOutput out;
  Status<std::string> result = flush_volumes(flusher, out);
  EXPECT_EQ(out.text(), "Flushing file system : \nFlush completed for  : 0 drives\n\n");
  // Stops the test here if the flush succeeded, as there would be no error to read below.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "\nFailed to flush any drives");
}

// Linux: mounted file systems on block devices.

class FakeMountApi final : public MountApi {
 public:
  std::vector<MountEntry> mounts() override { return table; }
  // A source missing from devices has no block device behind it, as with proc, tmpfs or a network
  // share.
  std::optional<std::uint64_t> block_device(const std::string& path) override {
    auto it = devices.find(path);
    if (it == devices.end()) {
      return std::nullopt;
    }
    return it->second;
  }
  SyncOutcome sync_file_system(const std::string& mount_point) override {
    // Recorded before the outcome is looked up, so failed attempts are in the list as well. Mount
    // points without a scripted outcome are synced.
    synced.push_back(mount_point);
    auto it = outcomes.find(mount_point);
    return it == outcomes.end() ? SyncOutcome::synced : it->second;
  }

  std::vector<MountEntry> table;
  std::map<std::string, std::uint64_t> devices;
  std::map<std::string, SyncOutcome> outcomes;
  std::vector<std::string> synced;
};

// Of the seven entries, proc, tmpfs and the server's export have no block device, and /home lies
// on the same device as /, which was flushed already. That leaves /, /boot and /srv/data, in the
// order of the table.
TEST(MountFlush, FlushesEachBlockDeviceOnceInMountOrder) {
  FakeMountApi api;
  api.table = {
      {"proc", "/proc"},          {"/dev/vda2", "/"},
      {"tmpfs", "/run"},          {"/dev/vda1", "/boot"},
      {"/dev/vda2", "/home"},  // a second subvolume
      {"server:/export", "/net"}, {"/dev/mapper/data", "/srv/data"},
  };
  api.devices = {{"/dev/vda2", 0xFE02}, {"/dev/vda1", 0xFE01}, {"/dev/mapper/data", 0xFD00}};
  MountVolumeFlusher flusher(api);
  FakeOutput out;
  EXPECT_TRUE(flush_volumes(flusher, out).ok());
  EXPECT_EQ(out.text(),
            "Flushing file system : / /boot /srv/data \nFlush completed for  : 3 drives\n\n");
  EXPECT_EQ(api.synced, (std::vector<std::string>{"/", "/boot", "/srv/data"}));
}

// The second mount on /mnt hides the first, so opening /mnt reaches /dev/sdc1. The hidden entry
// must be passed over without marking /dev/sdb1 as done, or /media/b would be taken for a repeat
// and that disk would never be flushed.
TEST(MountFlush, FileSystemMountedOverIsNotReportedAsFlushed) {
  FakeMountApi api;
  api.table = {{"/dev/sdb1", "/mnt"}, {"/dev/sdc1", "/mnt"}, {"/dev/sdb1", "/media/b"}};
  api.devices = {{"/dev/sdb1", 0x811}, {"/dev/sdc1", 0x821}};
  MountVolumeFlusher flusher(api);
  FakeOutput out;
  EXPECT_TRUE(flush_volumes(flusher, out).ok());
  // /dev/sdb1 is reached through its second, uncovered mount point.
  EXPECT_EQ(api.synced, (std::vector<std::string>{"/mnt", "/media/b"}));
  EXPECT_EQ(out.text(),
            "Flushing file system : /mnt /media/b \nFlush completed for  : 2 drives\n\n");
}

// One file system fails at the open and the other at the sync. Neither is listed or counted, and
// with nothing flushed the result is a failure.
TEST(MountFlush, OpenAndSyncFailuresCountAsFailed) {
  FakeMountApi api;
  api.table = {{"/dev/sda1", "/"}, {"/dev/sdb1", "/mnt/b"}};
  api.devices = {{"/dev/sda1", 0x801}, {"/dev/sdb1", 0x811}};
  api.outcomes = {{"/", SyncOutcome::not_opened}, {"/mnt/b", SyncOutcome::sync_failed}};
  MountVolumeFlusher flusher(api);
  FakeOutput out;
  Status<std::string> result = flush_volumes(flusher, out);
  EXPECT_EQ(out.text(), "Flushing file system : \nFlush completed for  : 0 drives\n\n");
  EXPECT_FALSE(result.ok());
}

// The line feed becomes \012, ESC \033 and the backslash \134, while the space stays. Escaping the
// backslash keeps the form unambiguous: a name that really contains the text \012 shows as
// \134012.
TEST(MountFlush, ControlCharactersInMountPointsAreShownEscaped) {
  FakeMountApi api;
  api.table = {{"/dev/sdc1", "/media/my disk\n\x1b[2J\\x"}};
  api.devices = {{"/dev/sdc1", 0x821}};
  MountVolumeFlusher flusher(api);
  FakeOutput out;
  EXPECT_TRUE(flush_volumes(flusher, out).ok());
  EXPECT_EQ(out.text(),
            "Flushing file system : /media/my disk\\012\\033[2J\\134x \n"
            "Flush completed for  : 1 drives\n\n");
  // The mount point itself is what is opened.
  EXPECT_EQ(api.synced, (std::vector<std::string>{"/media/my disk\n\x1b[2J\\x"}));
}

// C1 controls as UTF-8 (U+009B opens a sequence as ESC [ does, U+009D an OSC
// title) and bytes that are not UTF-8 reach the terminal no more than C0 ones.
TEST(MountFlush, C1ControlsAndStrayBytesInMountPointsAreShownEscaped) {
  FakeMountApi api;
  // The literal is cut after each \x9b and \x9d because a hex escape takes in every hex digit that
  // follows; the 2 or 0 would otherwise become part of it.
  api.table = {{"/dev/sdc1",
                "/media/\xc2\x9b"
                "2J\xc2\x9d"
                "0;t\x07"},
               {"/dev/sdd1", "/mnt/\x9b\xe9t\xc3\xa9"}};
  api.devices = {{"/dev/sdc1", 0x821}, {"/dev/sdd1", 0x831}};
  MountVolumeFlusher flusher(api);
  FakeOutput out;
  EXPECT_TRUE(flush_volumes(flusher, out).ok());
  // Each byte of a C1 control is escaped by itself, so C2 9B gives \302\233. In the second name 9B
  // and E9 do not form valid UTF-8 and are escaped, while C3 A9 is a valid printable character and
  // passes unchanged.
  EXPECT_EQ(
      out.text(),
      "Flushing file system : /media/\\302\\2332J\\302\\2350;t\\007 /mnt/\\233\\351t\xc3\xa9 \n"
      "Flush completed for  : 2 drives\n\n");
}

}  // namespace
}  // namespace nocto
