#include <cstddef>
#include <string>
#include <string_view>

#include "os/mount_api.hpp"

namespace nocto {

namespace {

bool is_octal_digit(char c) {
  return c >= '0' && c <= '7';
}

// A field with the kernel's escapes undone: a backslash and three octal
// digits stand for one byte (space, tab, newline, backslash and "#" are
// written that way). Any other backslash is kept as it is.
std::string decode_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal_digit(field[i + 1]) &&
        is_octal_digit(field[i + 2]) && is_octal_digit(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      out.push_back(static_cast<char>(value & 0xFF));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The kernel separates the fields with exactly one space, so an empty
    // source leaves the line opening with a space.
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) {
      continue;
    }
    const std::string_view rest = line.substr(first + 1);
    const std::string_view mount_point = rest.substr(0, rest.find(' '));
    if (mount_point.empty()) {
      continue;
    }
    entries.push_back({decode_field(line.substr(0, first)), decode_field(mount_point)});
  }
  return entries;
}

}  // namespace nocto
