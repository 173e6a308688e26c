// The Windows command-line splitter with the UTF-16 and UTF-8 conversions.
// The input is read as UTF-16 code units (two bytes each, little-endian).
//
// - Each argument word, quoted the way the C runtime reads it back and joined
//   again, splits into the same words.
// - A word without unpaired surrogates converts to UTF-8 and back unchanged;
//   one with an unpaired surrogate is refused at that surrogate, and the form
//   that keeps it is not valid UTF-8, so the scanner refuses it.
// - The words handed to the scanner are the split words, converted.

#include "os/process/windows_command_line.hpp"

#include "base/utf16.hpp"
#include "base/utf8.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace nocto;

namespace {

// Quotes an argument word so that the C runtime reads it back as it is:
// backslashes are doubled only before a double quote.
std::u16string quote(std::u16string_view word) {
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : word) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

bool has_unpaired_surrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string line;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    line += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  const std::vector<std::u16string> words = split_windows_command_line(line);
  FUZZ_CHECK(line.empty() == words.empty());
  if (words.empty()) {
    return 0;
  }

  // The program's name follows rules of its own; a plain one keeps the rest
  // of the words where they were.
  std::u16string rejoined = u"nocto";
  for (std::size_t i = 1; i < words.size(); ++i) {
    rejoined += u' ';
    rejoined += quote(words[i]);
  }
  const std::vector<std::u16string> again = split_windows_command_line(rejoined);
  FUZZ_CHECK(again.size() == words.size());
  for (std::size_t i = 1; i < words.size(); ++i) {
    FUZZ_CHECK(again[i] == words[i]);
  }

  const std::vector<std::string> utf8_words =
      argument_words(line, []() -> std::u16string { return u"unused"; });
  FUZZ_CHECK(utf8_words.size() == words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::u16string& word = words[i];
    FUZZ_CHECK(utf8_words[i] == utf16_to_utf8_keeping_surrogates(word));
    const Result<std::string, UnpairedSurrogate> strict = utf16_to_utf8(word);
    if (has_unpaired_surrogate(word)) {
      FUZZ_CHECK(!strict);
      const UnpairedSurrogate& bad = strict.error();
      FUZZ_CHECK(bad.index < word.size() && word[bad.index] == bad.unit);
      FUZZ_CHECK(bad.unit >= 0xD800 && bad.unit <= 0xDFFF);
      FUZZ_CHECK(!is_valid_utf8(utf8_words[i]));
      FUZZ_CHECK(utf8_to_utf16(utf16_to_utf8_replacing_surrogates(word)).size() == word.size());
    } else {
      FUZZ_CHECK(strict && strict.value() == utf8_words[i]);
      FUZZ_CHECK(is_valid_utf8(strict.value()));
      FUZZ_CHECK(utf8_to_utf16(strict.value()) == word);
      FUZZ_CHECK(utf16_to_utf8_replacing_surrogates(word) == strict.value());
    }
  }
  return 0;
}
