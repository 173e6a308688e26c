#include "base/text.hpp"

namespace nocto {

std::string_view trim_trailing_space(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t\n\v\f\r");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string two_digits(std::uint64_t value) {
  std::string text = std::to_string(value);
  return value < 10 ? "0" + text : text;
}

}  // namespace nocto
