#pragma once

// Strict UTF-8: reading one code point, the length a lead byte announces,
// validity.

#include <cstddef>
#include <optional>
#include <string_view>

namespace nocto {

struct CodePoint {
  char32_t value;
  // Bytes the sequence takes, 1 to 4.
  std::size_t length;
};

// The bytes of the UTF-8 sequence that lead opens by its bit pattern: 1 for
// ASCII, 2 to 4 for the lead byte of a longer sequence, and 1 for a byte that
// cannot open one (a continuation byte, 0xF8-0xFF), so that a reader always
// moves on. Says nothing about whether the bytes after it fit.
std::size_t utf8_sequence_length(unsigned char lead);

// The code point whose UTF-8 sequence opens text, or nothing when text is
// empty or does not open with a well-formed sequence. Well-formed is strict:
// no overlong forms, no surrogates (U+D800-U+DFFF, which also refuses the
// three-byte form that keeps an unpaired UTF-16 surrogate), nothing above
// U+10FFFF, no truncated sequence.
std::optional<CodePoint> decode_code_point(std::string_view text);

// Whether every byte of text belongs to a well-formed UTF-8 sequence.
bool is_valid_utf8(std::string_view text);

}  // namespace nocto
