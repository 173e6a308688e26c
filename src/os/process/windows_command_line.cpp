/*
 * Splits a UTF-16 command line into words in one pass and converts them to UTF-8. The first word
 * has simpler rules than the rest, so it is read by a loop of its own, and the index it leaves
 * behind is where the main loop goes on. argument_words adds the fallback for an empty line.
 */
#include "os/process/windows_command_line.hpp"

#include "base/utf16.hpp"

namespace nocto {

namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kTab = u'\t';
constexpr char16_t kQuote = u'"';
constexpr char16_t kBackslash = u'\\';

bool is_blank(char16_t unit) {
  return unit == kSpace || unit == kTab;
}

}  // namespace

std::vector<std::u16string> split_windows_command_line(std::u16string_view line) {
  std::vector<std::u16string> words;
  if (line.empty()) {
    return words;
  }

  std::size_t i = 0;
  const std::size_t n = line.size();

  // The program's name: quotes toggle, nothing escapes.
  {
    std::u16string name;
    bool quoted = false;
    for (; i < n; ++i) {
      const char16_t unit = line[i];
      if (unit == kQuote) {
        quoted = !quoted;
      } else if (is_blank(unit) && !quoted) {
        break;
      } else {
        name.push_back(unit);
      }
    }
    // Pushed even when empty: a line that starts with a blank gets an empty first word, so the
    // first argument does not take the program's place.
    words.push_back(std::move(name));
  }
  while (i < n && is_blank(line[i])) {
    ++i;
  }

  std::u16string word;
  bool quoted = false;
  // Set once the current word has begun, even when it is still empty (a
  // word made of quotes only).
  bool in_word = false;
  while (i < n) {
    const char16_t unit = line[i];
    if (is_blank(unit) && !quoted) {
      if (in_word) {
        words.push_back(std::move(word));
        // A moved-from string has no certain content, so it is emptied before the next word.
        word.clear();
        in_word = false;
      }
      ++i;
      continue;
    }
    in_word = true;
    if (unit == kBackslash) {
      std::size_t count = 0;
      while (i < n && line[i] == kBackslash) {
        ++count;
        ++i;
      }
      if (i < n && line[i] == kQuote) {
        // Three backslashes before a quote give one backslash and a literal quote; four give two
        // backslashes, and the quote then switches quoting.
        word.append(count / 2, kBackslash);
        if (count % 2 == 1) {
          word.push_back(kQuote);
          ++i;
        }
        // With an even count the quote is handled as a quote below.
      } else {
        word.append(count, kBackslash);
      }
      continue;
    }
    if (unit == kQuote) {
      // "a""b" gives a"b. Outside quotes the same pair opens and closes quoting, and adds nothing
      // to the word.
      if (quoted && i + 1 < n && line[i + 1] == kQuote) {
        word.push_back(kQuote);
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    word.push_back(unit);
    ++i;
  }
  // The end of the line also ends a word whose quote was never closed.
  if (in_word) {
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::string> argument_words(std::u16string_view command_line,
                                        const std::function<std::u16string()>& module_path) {
  std::vector<std::u16string> wide = split_windows_command_line(command_line);
  if (wide.empty()) {
    // Any line that is not empty gives at least the program's name, so only an empty one gets
    // here.
    wide.push_back(module_path());
  }
  std::vector<std::string> words;
  words.reserve(wide.size());
  for (const std::u16string& word : wide) {
    words.push_back(utf16_to_utf8_keeping_surrogates(word));
  }
  return words;
}

}  // namespace nocto
