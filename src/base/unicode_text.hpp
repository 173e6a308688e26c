#pragma once

// The few Unicode facts that reading the command-line values needs: which
// code points are whitespace, and which code points lower-case to an ASCII
// letter. Both tables are checked against the Unicode Character Database by
// the unit tests.

#include <cstddef>
#include <optional>
#include <string_view>

namespace nocto::unicode {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Every code point with the White_Space property (PropList.txt).
inline constexpr CodePointRange kWhiteSpace[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

struct LowerToAsciiLetter {
  char32_t code_point;
  char letter;
};

// The code points outside ASCII whose default lower-case mapping is a single
// ASCII letter. U+0130 is not one of them: its simple mapping is "i", but its
// full mapping is "i" followed by U+0307, which no keyword contains.
inline constexpr LowerToAsciiLetter kNonAsciiLowerToAsciiLetter[] = {
    {0x212A, 'k'},  // KELVIN SIGN
};

bool is_white_space(char32_t code_point);

// The ASCII letter that the code point's full default lower-case mapping
// consists of, or nothing when that mapping is anything else.
std::optional<char> lower_case_ascii_letter(char32_t code_point);

}  // namespace nocto::unicode
