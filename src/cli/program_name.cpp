#include "cli/program_name.hpp"

#include "base/utf8.hpp"

namespace nocto {

namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string program_name(std::string_view word) {
  std::string fallback(kCommandName);
  if (!is_valid_utf8(word)) {
    return fallback;
  }
  std::string_view path = word;
  std::size_t prefix_components = 0;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    path.remove_prefix(2);
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // "\\server\share\..." and "\\?\C:\...": the first two components name
    // the volume, not a file.
    prefix_components = 2;
  }
  std::string_view last;
  bool have_last = false;
  std::size_t index = 0;
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) {
      ++end;
    }
    const std::string_view component = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (component.empty()) {
      continue;
    }
    if (index++ < prefix_components) {
      continue;
    }
    // "." names the directory it is in; a path ending in ".." names no file.
    if (component == ".") {
      continue;
    }
    last = component;
    have_last = true;
  }
  if (!have_last || last == "..") {
    return fallback;
  }
  return std::string(last);
}

}  // namespace nocto
