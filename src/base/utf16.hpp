#pragma once

// Conversions between UTF-16 (the Windows form of text) and UTF-8.

#include "base/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace nocto {

// A UTF-16 code unit in the surrogate range (U+D800-U+DFFF) that is not part
// of a high-low pair.
struct UnpairedSurrogate {
  // Index of the code unit in the UTF-16 text.
  std::size_t index;
  char16_t unit;
  friend bool operator==(const UnpairedSurrogate&, const UnpairedSurrogate&) = default;
};

// UTF-16 to UTF-8; the first unpaired surrogate makes it fail.
Result<std::string, UnpairedSurrogate> utf16_to_utf8(std::u16string_view text);

// UTF-16 to UTF-8 that loses nothing: an unpaired surrogate is written in the
// three-byte form a code point of its value would take (ED A0 80 to ED BF BF).
// Strict UTF-8 readers, is_valid_utf8 among them, refuse those bytes, so
// Windows argument words that are not valid Unicode still reach the command
// line's parser, which refuses them the same way as invalid bytes elsewhere.
std::string utf16_to_utf8_keeping_surrogates(std::u16string_view text);

// UTF-16 to UTF-8 for text that is only shown, such as system messages: an
// unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_replacing_surrogates(std::u16string_view text);

// UTF-8 to UTF-16, for text handed to the system; each byte that does not
// belong to a well-formed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace nocto
