/*
 * Trims trailing whitespace and appends decimal numbers without a temporary string.
 */
#include "base/text.hpp"

namespace nocto {

std::string_view trim_trailing_space(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t\n\v\f\r");
  // npos means the text is empty or all whitespace.
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

[[gnu::hot]] void append_decimal(std::string& out, std::uint64_t value) {
  // Twenty digits hold the largest 64-bit value.
  char digits[20];
  std::size_t start = sizeof digits;
  // Fills from the end, lowest digit first; testing after the step makes 0 give "0".
  do {
    digits[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(digits + start, sizeof digits - start);
}

[[gnu::hot]] void append_two_digits(std::string& out, std::uint64_t value) {
  if (value < 10) {
    out += '0';
  }
  append_decimal(out, value);
}

}  // namespace nocto
