/*
 * Converts between UTF-16 and UTF-8. The three conversions to UTF-8 share one loop and differ only
 * in what it does with an unpaired surrogate. The way back relies on the strict decoder and
 * replaces what that refuses, so it never fails.
 */
#include "base/utf16.hpp"

#include "base/utf8.hpp"

#include <optional>

namespace nocto {

namespace {

bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes the shortest form by range, without checking for surrogates; the keeping conversion
// depends on that. U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t value) {
  const auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
  if (value < 0x80) {
    byte(value);
  } else if (value < 0x800) {
    byte(0xC0 | (value >> 6));
    byte(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    byte(0xE0 | (value >> 12));
    byte(0x80 | ((value >> 6) & 0x3F));
    byte(0x80 | (value & 0x3F));
  } else {
    byte(0xF0 | (value >> 18));
    byte(0x80 | ((value >> 12) & 0x3F));
    byte(0x80 | ((value >> 6) & 0x3F));
    byte(0x80 | (value & 0x3F));
  }
}

// What becomes of an unpaired surrogate.
enum class Unpaired { report, keep, replace };

// Converts text; on an unpaired surrogate either stops and reports it, writes
// it as its three-byte form, or writes U+FFFD, and goes on.
std::optional<UnpairedSurrogate> convert(std::u16string_view text, Unpaired unpaired,
                                         std::string& out) {
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The bound is tested before the next unit is read, so a high surrogate at the very end counts
    // as unpaired.
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      const char32_t value = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      append_utf8(out, value);
      // Skips the low half, which would otherwise be taken for an unpaired surrogate.
      ++i;
      continue;
    }
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      if (unpaired == Unpaired::report) {
        // out already holds the text converted so far; utf16_to_utf8 drops it and returns the
        // error alone.
        return UnpairedSurrogate{i, unit};
      }
      append_utf8(out, unpaired == Unpaired::replace ? U'\uFFFD' : char32_t{unit});
      continue;
    }
    append_utf8(out, unit);
  }
  return std::nullopt;
}

}  // namespace

Result<std::string, UnpairedSurrogate> utf16_to_utf8(std::u16string_view text) {
  std::string out;
  if (std::optional<UnpairedSurrogate> bad = convert(text, Unpaired::report, out)) {
    return make_err(*bad);
  }
  return out;
}

std::string utf16_to_utf8_keeping_surrogates(std::u16string_view text) {
  std::string out;
  (void)convert(text, Unpaired::keep, out);
  return out;
}

std::string utf16_to_utf8_replacing_surrogates(std::u16string_view text) {
  std::string out;
  (void)convert(text, Unpaired::replace, out);
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::optional<CodePoint> decoded = decode_code_point(text);
    const char32_t value = decoded ? decoded->value : U'\uFFFD';
    // After a refusal only one byte is skipped, so the three-byte form of a surrogate, such as ED
    // A0 80, becomes three U+FFFD.
    text.remove_prefix(decoded ? decoded->length : 1);
    if (value >= 0x10000) {
      // The offset above 0x10000 is split into two ten-bit halves: U+1F600 leaves 0xF600, giving
      // D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(value));
    }
  }
  return out;
}

}  // namespace nocto
