/*
 * Scores how alike two UTF-8 texts are. Both texts are decoded to code points, equal ones are
 * paired within a window, and the pairs taken out of order are then counted. The score stays an
 * integer fraction until the wrapper divides it.
 */
#include "base/jaro.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace nocto {

namespace {

std::u32string code_points(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    if (std::optional<CodePoint> point = decode_code_point(text)) {
      out.push_back(point->value);
      text.remove_prefix(point->length);
    } else {
      // A stray byte stands for itself, apart from every code point.
      out.push_back(0x110000 + static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

JaroScore jaro_score(std::string_view a_text, std::string_view b_text) {
  const std::u32string a = code_points(a_text);
  const std::u32string b = code_points(b_text);
  if (a.empty() && b.empty()) {
    return {1, 1};
  }
  if (a.empty() || b.empty()) {
    return {0, 1};
  }
  // Code points match when equal and no further apart than this.
  const std::size_t half = std::max(a.size(), b.size()) / 2;
  // Lengths 6 and 6 give half 3 and range 2. The guard keeps a half of 0 from wrapping around in
  // unsigned arithmetic.
  const std::size_t range = half > 0 ? half - 1 : 0;
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::uint64_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t from = i > range ? i - range : 0;
    const std::size_t to = std::min(b.size(), i + range + 1);
    for (std::size_t j = from; j < to; ++j) {
      // A code point of b is paired at most once, so repeated letters in a cannot all claim the
      // same one.
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) {
    return {0, 1};
  }
  // Matched code points taken in order that differ, counted in halves.
  std::uint64_t out_of_order = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) {
      continue;
    }
    // Both flag lists hold the same number of matches, so j finds its partner before b ends.
    while (!b_matched[j]) {
      ++j;
    }
    if (a[i] != b[j]) {
      ++out_of_order;
    }
    ++j;
  }
  const std::uint64_t m = matches;
  // "martha" and "marhta" have 6 matches, 2 of them out of order, so t is 1 and the score 612/648.
  const std::uint64_t t = out_of_order / 2;
  const std::uint64_t la = a.size();
  const std::uint64_t lb = b.size();
  // (m/la + m/lb + (m-t)/m) / 3 over one denominator.
  return {m * m * lb + m * m * la + (m - t) * la * lb, 3 * la * lb * m};
}

double jaro_similarity(std::string_view a, std::string_view b) {
  const JaroScore score = jaro_score(a, b);
  return static_cast<double>(score.numerator) / static_cast<double>(score.denominator);
}

}  // namespace nocto
