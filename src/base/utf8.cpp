#include "base/utf8.hpp"

namespace nocto {

std::size_t utf8_sequence_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) {
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    return 4;
  }
  return 1;
}

[[gnu::hot]] std::optional<CodePoint> decode_code_point(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    return CodePoint{lead, 1};
  }
  const std::size_t length = utf8_sequence_length(lead);
  if (length == 1) {
    // A continuation byte or 0xF8-0xFF where a sequence should begin.
    return std::nullopt;
  }
  // The lead byte's payload bits, and the smallest value that needs this
  // many bytes: below it the sequence is overlong.
  static constexpr unsigned char kPayload[] = {0, 0, 0x1F, 0x0F, 0x07};
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t value = lead & kPayload[length];
  const char32_t smallest = kSmallest[length];
  if (text.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      return std::nullopt;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return CodePoint{value, length};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::optional<CodePoint> point = decode_code_point(text);
    if (!point) {
      return false;
    }
    text.remove_prefix(point->length);
  }
  return true;
}

}  // namespace nocto
