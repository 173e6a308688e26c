/*
 * Cuts text at its last line feed and carries the unfinished tail between calls.
 */
#include "os/terminal/line_buffer.hpp"

namespace nocto {

std::string_view LineBuffer::add(std::string_view text) {
  const std::size_t end = text.rfind('\n');
  if (end == std::string_view::npos) {
    held_.append(text);
    return {};
  }
  std::string_view lines = text.substr(0, end + 1);
  if (!held_.empty()) {
    // The returned view needs its own storage, since held_ is overwritten below.
    ready_.assign(held_);
    ready_.append(lines);
    lines = ready_;
  }
  held_.assign(text.substr(end + 1));
  return lines;
}

std::string LineBuffer::take() {
  std::string text;
  text.swap(held_);
  return text;
}

}  // namespace nocto
