/*
 * Escapes what a terminal would act on, walking the text one decoded code point at a time and
 * copying or escaping its bytes whole.
 */
#include "base/outside_text.hpp"

#include "base/utf8.hpp"

namespace nocto {

namespace {

void append_octal(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // Always three digits, so a digit that follows in the text cannot be read as part of the
    // escape.
    out += '\\';
    out += static_cast<char>('0' + ((u >> 6) & 7));
    out += static_cast<char>('0' + ((u >> 3) & 7));
    out += static_cast<char>('0' + (u & 7));
  }
}

// Tests the decoded value, not bytes: U+00C0 contains the byte 0x80 and still passes.
bool is_unsafe(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string terminal_safe(std::string_view text, Backslash backslash) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::optional<CodePoint> cp = decode_code_point(text);
    // A byte that opens no well-formed sequence is escaped alone; the reader
    // goes on with the next one.
    const std::size_t length = cp ? cp->length : 1;
    const std::string_view bytes = text.substr(0, length);
    if (!cp || is_unsafe(cp->value) || (cp->value == '\\' && backslash == Backslash::escaped)) {
      append_octal(out, bytes);
    } else {
      out += bytes;
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace nocto
