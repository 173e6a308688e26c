// Display width: the width of a text is the sum of the widths of its pieces
// when it is cut between code points (except before a U+FE0F, which may
// widen the character before it), escape sequences take no column, and no
// code point takes more than two.

#include "base/display_width.hpp"

#include "base/utf8.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace nocto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Escape sequences are put in below, at cuts.
  for (char& c : text) {
    if (c == '\x1b') {
      c = 'x';
    }
  }
  const std::size_t total = display_width(text);

  std::size_t units = 0;
  std::size_t sum = 0;
  std::size_t widened = 0;
  std::size_t pieces = 0;
  std::string joined;
  std::size_t start = 0;
  const auto cut = [&](std::size_t at) {
    const std::string_view piece = std::string_view(text).substr(start, at - start);
    pieces += display_width(piece);
    joined += piece;
    joined += "\x1b[1;32m";
    start = at;
  };
  for (std::size_t i = 0; i < text.size(); ++units) {
    const auto cp = decode_code_point(std::string_view(text).substr(i));
    const std::size_t length = cp ? cp->length : 1;
    const int width = cp ? code_point_width(cp->value) : 1;
    FUZZ_CHECK(width >= 0 && width <= 2);
    sum += static_cast<std::size_t>(width);
    const bool selector = cp && cp->value == 0xFE0F;
    widened += selector ? 1 : 0;
    if (!selector) {
      cut(i);
    }
    i += length;
  }
  cut(text.size());
  FUZZ_CHECK(pieces == total);
  FUZZ_CHECK(display_width(joined) == total);
  FUZZ_CHECK(total >= sum && total <= sum + widened);
  FUZZ_CHECK(total <= 2 * units);
  return 0;
}
