/*
 * Splits held text at its last line feed: adding "ab\ncd" hands back "ab\n" and keeps "cd" for
 * later.
 */
#include "os/line_buffer.hpp"

namespace nocto {

std::string LineBuffer::add(std::string_view text) {
  held_.append(text);
  const std::size_t end = held_.rfind('\n');
  if (end == std::string::npos) {
    return {};
  }
  std::string lines = held_.substr(0, end + 1);
  held_.erase(0, end + 1);
  return lines;
}

std::string LineBuffer::take() {
  std::string text;
  text.swap(held_);
  return text;
}

}  // namespace nocto
