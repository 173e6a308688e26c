// The mount-table parser. The first byte picks the mode:
//
// - even: the rest is a table as the kernel might write it; every entry comes
//   from its own line, and a line the parser accepts has a mount point;
// - odd: the rest is a list of source and mount-point texts (separated by NUL
//   bytes), written into a table line by line with the kernel's escapes; the
//   parser gives back exactly those entries, however long the lines.

#include "os/mounts/mount_table.hpp"

#include "fuzz_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace nocto;

namespace {

// The kernel's form of a field: space, tab, newline, backslash and "#" as a
// backslash and three octal digits.
std::string encode(std::string_view field) {
  std::string out;
  for (char c : field) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\' || c == '#') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    const std::vector<MountEntry> entries = parse_mount_table(rest);
    const auto lines = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1;
    FUZZ_CHECK(entries.size() <= lines);
    for (const MountEntry& entry : entries) {
      FUZZ_CHECK(!entry.mount_point.empty());
    }
    return 0;
  }

  std::vector<std::string> fields(1);
  for (char c : rest) {
    if (c == '\0') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  std::vector<MountEntry> written;
  std::string table;
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    // A mount point is never empty; a source may be.
    if (fields[i + 1].empty()) {
      continue;
    }
    written.push_back({fields[i], fields[i + 1]});
    table += encode(fields[i]) + " " + encode(fields[i + 1]) + " ext4 rw,relatime 0 0\n";
  }
  const std::vector<MountEntry> entries = parse_mount_table(table);
  FUZZ_CHECK(entries.size() == written.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    FUZZ_CHECK(entries[i].source == written[i].source);
    FUZZ_CHECK(entries[i].mount_point == written[i].mount_point);
  }
  return 0;
}
