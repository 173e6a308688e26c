#pragma once

// Jaro similarity of two texts, for suggesting the option a mistyped name
// most likely meant.

#include <cstdint>
#include <string_view>

namespace nocto {

// A Jaro similarity as an exact fraction, so that a score of exactly 0.7 is
// not taken for one above it.
struct JaroScore {
  std::uint64_t numerator;
  std::uint64_t denominator;

  bool operator>(const JaroScore& other) const {
    return numerator * other.denominator > other.numerator * denominator;
  }
};

// Over code points of UTF-8 texts; a byte that is not part of a well-formed
// sequence counts as a code point of its own, unlike any other. 1 for equal
// texts, 0 when nothing matches.
JaroScore jaro_score(std::string_view a, std::string_view b);

// The same as a number.
double jaro_similarity(std::string_view a, std::string_view b);

}  // namespace nocto
