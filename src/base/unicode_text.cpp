/*
 * Answers both questions by scanning small constant tables, with ASCII letters settled by
 * arithmetic before the table is consulted.
 */
#include "base/unicode_text.hpp"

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
  // Reached only by code points other than ASCII letters, so digits and punctuation end as nothing
  // too.
  for (const LowerToAsciiLetter& entry : kNonAsciiLowerToAsciiLetter) {
    if (entry.code_point == code_point) {
      return entry.letter;
    }
  }
  return std::nullopt;
}

}  // namespace nocto::unicode
