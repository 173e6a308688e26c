#pragma once

// The mount table's text form, read without a system call.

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

}  // namespace nocto
