// The wall-clock search over every zone of the system's time-zone data, at
// instants around every change of the clocks from 2020 to 2040.

#include "os/time/wall_time.hpp"
#include "wall_time_properties.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace nocto {
namespace {

using testing::offset_changes;
using testing::OffsetTable;
using testing::wall_time_at;
using testing::wall_time_of_day;
using testing::wall_time_violation;
using testing::wall_time_violation_around;

// Sets TZ for the life of the object, and puts the old value back.
class ScopedTimeZone {
 public:
  ScopedTimeZone() {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
    }
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  void set(const std::string& zone) {
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

constexpr const char* kZoneInfo = "/usr/share/zoneinfo";

// The zones in the data, one name for each file (links and copies give the
// same rules under other names); without the leap-second ("right") and the
// duplicate "posix" trees.
std::vector<std::string> zone_names() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (auto it = fs::recursive_directory_iterator(kZoneInfo); it != fs::end(it); ++it) {
    const std::string relative = fs::relative(it->path(), kZoneInfo).string();
    if (it->is_directory() && (relative == "right" || relative == "posix")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) {
      continue;
    }
    std::ifstream file(it->path(), std::ios::binary);
    char magic[4] = {};
    if (!file.read(magic, 4) || std::string(magic, 4) != "TZif") {
      continue;
    }
    struct stat info {};
    if (::stat(it->path().c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) {
      continue;
    }
    names.push_back(relative);
  }
  return names;
}

std::optional<std::int64_t> local_wall(std::int64_t utc) {
  const auto t = static_cast<std::time_t>(utc);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) {
    return std::nullopt;
  }
  return utc + local.tm_gmtoff;
}

std::int64_t utc_year_start(int year) {
  return std::chrono::sys_days{std::chrono::year{year} / 1 / 1}.time_since_epoch().count() *
         testing::kWallDay;
}

// Zones whose clocks change at the same instants by the same offsets give
// the same answers: each such set of changes is tried once, under the first
// zone's name. The C library's conversion is slow past 2037, where it works
// each year's changes out from the zone's rule, so the cases around each
// change run against a table of the zone's offsets, read from the C library
// to the second; the case that found the fault of the first repeated second
// (from the second before the change, the reading at it) also runs against
// the C library itself.
TEST(WallTimeZones, KeepTheInvariantsAroundEveryChangeFrom2020To2040) {
  const std::vector<std::string> zones = zone_names();
  ASSERT_FALSE(zones.empty()) << kZoneInfo << " holds no zones: install tzdata";
  ScopedTimeZone tz;
  const WallClockAt wall_at = local_wall;
  std::set<std::vector<std::int64_t>> tried;
  for (const std::string& zone : zones) {
    tz.set(zone);
    // Looked for a week apart (the C library is slow, and slower still from
    // 2038 on, where the data holds only the zone's rule): no zone in the
    // data keeps a change for less than a month in these years.
    const std::int64_t from = utc_year_start(2020);
    const std::optional<std::vector<std::int64_t>> changes =
        offset_changes(from, utc_year_start(2041), 7 * testing::kWallDay, wall_at);
    ASSERT_TRUE(changes) << zone;
    OffsetTable table{*local_wall(from) - from, {}};
    std::vector<std::int64_t> signature{table.start_offset};
    for (const std::int64_t change : *changes) {
      table.changes.emplace_back(change, *local_wall(change) - change);
      signature.push_back(change);
      signature.push_back(table.changes.back().second);
    }
    if (!tried.insert(signature).second) {
      continue;
    }
    for (const std::int64_t change : *changes) {
      const std::optional<std::string> broken = wall_time_violation_around(change, table.clock());
      ASSERT_FALSE(broken) << zone << ": " << *broken;
      const WallTime target = wall_time_at(wall_time_of_day(*local_wall(change)));
      const std::optional<std::string> broken_here = wall_time_violation(
          change - 1, target, wall_at, next_wall_time(change - 1, target, wall_at));
      ASSERT_FALSE(broken_here) << zone << ": " << *broken_here;
    }
  }
}

}  // namespace
}  // namespace nocto
