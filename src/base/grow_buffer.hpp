#pragma once

// The loop around a call that fills a caller's buffer and reports when the
// buffer was too small, as Windows calls that return text do.

#include <cstddef>
#include <optional>
#include <string>

namespace nocto {

// Calls fill(data, capacity) with a buffer of initial units, and again with a
// larger one for as long as the buffer is too small. fill returns:
//   0                   the call failed: nothing;
//   less than capacity  that many units fit: the text;
//   capacity or more    the buffer was too small, and the number is the
//                       capacity the call needs when it is larger.
// A buffer grows to what the call asks for or, when it does not say, to twice
// its size. A call still cut off once the buffer has reached limit units gives
// the cut-off text.
template <class Char, class Fill>
std::optional<std::basic_string<Char>> fill_growing_buffer(std::size_t initial, std::size_t limit,
                                                           Fill fill) {
  std::basic_string<Char> buffer(initial, Char{});
  for (;;) {
    const std::size_t size = fill(buffer.data(), buffer.size());
    if (size == 0) {
      return std::nullopt;
    }
    if (size < buffer.size()) {
      buffer.resize(size);
      return buffer;
    }
    if (buffer.size() >= limit) {
      return buffer;
    }
    buffer.assign(size > buffer.size() ? size : buffer.size() * 2, Char{});
  }
}

}  // namespace nocto
