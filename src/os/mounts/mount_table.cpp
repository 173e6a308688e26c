// The kernel's text form of the mount table, read without any line-length
// limit. Portable on purpose: it is plain text handling, tested and fuzzed on
// every platform.

#include "os/mounts/mount_table.hpp"

#include <string_view>

namespace nocto {

namespace {

bool is_octal_digit(char c) {
  return c >= '0' && c <= '7';
}

// Undoes the kernel's escapes: a backslash and three octal digits stand for
// one byte. Anything else, a lone backslash included, is kept as it is.
std::string unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal_digit(field[i + 1]) &&
        is_octal_digit(field[i + 2]) && is_octal_digit(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value <= 0xFF) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// The next field of a line: the text up to the next space, which is dropped.
// Only one space separates two fields, so an empty field stays a field.
std::string_view next_field(std::string_view& line) {
  const std::size_t end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
  return field;
}

}  // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    const bool has_mount_point = line.find(' ') != std::string_view::npos;
    const std::string_view source = next_field(line);
    const std::string_view mount_point = next_field(line);
    if (!has_mount_point || mount_point.empty()) {
      continue;
    }
    entries.push_back(MountEntry{unescape(source), unescape(mount_point)});
  }
  return entries;
}

}  // namespace nocto
