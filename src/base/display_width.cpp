#include "base/display_width.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace nocto {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "base/width_tables.inc"

constexpr bool in_table(std::span<const CodePointRange> table, char32_t cp) {
  auto it = std::upper_bound(table.begin(), table.end(), cp,
                             [](char32_t c, const CodePointRange& r) { return c < r.first; });
  if (it == table.begin()) {
    return false;
  }
  --it;
  return cp <= it->last;
}

constexpr bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// Width and emoji flag of each ASCII character, worked out at compile time:
// most of a countdown frame is ASCII, measured at every draw.
struct AsciiWidth {
  std::uint8_t width;
  bool widenable;
};
constexpr std::array<AsciiWidth, 0x80> kAsciiWidths = [] {
  std::array<AsciiWidth, 0x80> widths{};
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    const bool visible = !is_control(cp);
    widths[cp] = AsciiWidth{static_cast<std::uint8_t>(visible ? 1 : 0),
                            visible && in_table(kTextEmojiRanges, cp)};
  }
  return widths;
}();

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEmojiPresentationSelector = 0xFE0F;

// Skips the escape sequence that starts with ESC at text[i].
void skip_escape(std::string_view text, std::size_t& i) {
  ++i;  // ESC
  if (i >= text.size()) {
    return;
  }
  const char kind = text[i++];
  if (kind == '[') {
    // Parameter and intermediate bytes, then one final byte in 0x40..0x7E.
    while (i < text.size()) {
      const auto c = static_cast<std::uint8_t>(text[i++]);
      if (c >= 0x40 && c <= 0x7E) {
        return;
      }
    }
  } else if (kind == ']') {
    while (i < text.size()) {
      if (text[i] == '\a') {
        ++i;
        return;
      }
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') {
        i += 2;
        return;
      }
      ++i;
    }
  }
}

// Whether text holds sequence at i (sequence is one UTF-8 character, at most
// four bytes: compared inline rather than through memcmp).
bool repeats(std::string_view text, std::size_t i, std::string_view sequence) {
  if (sequence.empty() || text.size() - i < sequence.size()) {
    return false;
  }
  for (std::size_t k = 0; k < sequence.size(); ++k) {
    if (text[i + k] != sequence[k]) {
      return false;
    }
  }
  return true;
}

}  // namespace

[[gnu::hot]] int code_point_width(char32_t cp) {
  if (is_control(cp)) {
    return 0;
  }
  if (cp < 0x300) {
    return 1;
  }
  if (in_table(kZeroWidthRanges, cp)) {
    return 0;
  }
  if (in_table(kWideRanges, cp)) {
    return 2;
  }
  return 1;
}

[[gnu::hot]] std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  // Whether the previous character was a one-column emoji with a text
  // default that a following U+FE0F widens.
  bool widenable = false;
  // The last character decoded and looked up in the tables, by its bytes: a
  // countdown frame repeats one bar character dozens of times and is
  // measured at every draw. Only a valid sequence is remembered, since the
  // same bytes then always decode to the same code point.
  std::string_view last_sequence;
  int last_width = 0;
  bool last_widenable = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b') {
      skip_escape(text, i);
      widenable = false;
      continue;
    }
    if (const auto byte = static_cast<unsigned char>(text[i]); byte < 0x80) {
      width += kAsciiWidths[byte].width;
      widenable = kAsciiWidths[byte].widenable;
      ++i;
      continue;
    }
    if (repeats(text, i, last_sequence)) {
      i += last_sequence.size();
    } else {
      // An invalid or truncated sequence counts as U+FFFD and takes one byte.
      const std::optional<CodePoint> decoded = decode_code_point(text.substr(i));
      const char32_t cp = decoded ? decoded->value : kReplacement;
      const std::size_t length = decoded ? decoded->length : 1;
      const std::string_view sequence = text.substr(i, length);
      i += length;
      if (cp == kEmojiPresentationSelector) {
        if (widenable) {
          ++width;
        }
        widenable = false;
        continue;
      }
      last_sequence = decoded ? sequence : std::string_view();
      last_width = code_point_width(cp);
      last_widenable = last_width == 1 && in_table(kTextEmojiRanges, cp);
    }
    width += static_cast<std::size_t>(last_width);
    widenable = last_widenable;
  }
  return width;
}

}  // namespace nocto
