/*
 * Classifies code points against range and letter tables, and decodes the first code point of a
 * UTF-8 text. The decoder reports how many bytes it used, so a caller can step through a text one
 * code point at a time.
 */
#include "input/unicode_text.hpp"

namespace nocto::unicode {

bool is_white_space(char32_t code_point) {
  for (const CodePointRange& range : kWhiteSpace) {
    if (code_point >= range.first && code_point <= range.last) {
      return true;
    }
  }
  return false;
}

std::optional<char> lower_case_ascii_letter(char32_t code_point) {
  if (code_point >= U'A' && code_point <= U'Z') {
    return static_cast<char>(code_point - U'A' + U'a');
  }
  if (code_point >= U'a' && code_point <= U'z') {
    return static_cast<char>(code_point);
  }
  // Only code points outside both ASCII letter ranges get as far as the table.
  for (const LowerToAsciiLetter& entry : kNonAsciiLowerToAsciiLetter) {
    if (entry.code_point == code_point) {
      return entry.letter;
    }
  }
  return std::nullopt;
}

DecodedCodePoint decode_utf8(std::string_view text) {
  // A length of 0 marks failure, which keeps it apart from a real U+0000 of length 1.
  constexpr DecodedCodePoint kInvalid{0, 0};
  if (text.empty()) {
    return kInvalid;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
    // The least value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is rejected
    // as overlong.
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07;
    smallest = 0x10000;
  } else {
    return kInvalid;
  }
  // Must come before the loop, which reads every continuation byte by index.
  if (text.size() < length) {
    return kInvalid;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return kInvalid;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
  if (code_point < smallest || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return kInvalid;
  }
  return {code_point, length};
}

}  // namespace nocto::unicode
