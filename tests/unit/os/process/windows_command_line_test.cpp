/*
 * Checks how a Windows command line is cut into words and how those words become UTF-8 arguments.
 * One table-driven test is fed by two suites, since the program's name at the front follows
 * simpler quoting rules than the words after it. The last tests give argument_words its module
 * path through a callable, which shows when that path is used in place of the line.
 */
#include "os/process/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

// The name becomes part of the generated test's name, so it has to be unique within its suite and
// made of letters, digits and underscores.
struct SplitCase {
  const char* name;
  std::u16string line;
  std::vector<std::u16string> words;
};

class WindowsCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WindowsCommandLine, SplitsLikeTheCRuntime) {
  EXPECT_EQ(split_windows_command_line(GetParam().line), GetParam().words);
}

using W = std::vector<std::u16string>;

// In the first word a quote only switches quoting on or off, and a blank outside quotes ends the
// word. So "a""b c" d goes on, off, on, off and gives ab c, then d.
INSTANTIATE_TEST_SUITE_P(
    ProgramName, WindowsCommandLine,
    ::testing::Values(
        SplitCase{"empty_gives_nothing", u"", W{}}, SplitCase{"alone", u"nocto", W{u"nocto"}},
        SplitCase{"quoted_with_space", u"\"C:\\Program Files\\nocto.exe\" -h",
                  W{u"C:\\Program Files\\nocto.exe", u"-h"}},
        // Backslashes in the program's name never escape a quote.
        SplitCase{"backslash_before_closing_quote", u"\"C:\\dir\\\" -h", W{u"C:\\dir\\", u"-h"}},
        SplitCase{"backslash_quote_opens_quoting", u"C:\\dir\\\"x y\" a", W{u"C:\\dir\\x y", u"a"}},
        SplitCase{"doubled_quotes_are_no_literal", u"\"a\"\"b c\" d", W{u"ab c", u"d"}},
        SplitCase{"ends_at_tab", u"nocto\t-h", W{u"nocto", u"-h"}},
        SplitCase{"leading_blank_gives_empty_name", u" nocto -h", W{u"", u"nocto", u"-h"}},
        SplitCase{"trailing_blanks", u"nocto   ", W{u"nocto"}}),
    [](const auto& info) { return info.param.name; });

// After the first word, backslashes count only in front of a quote: each pair gives one, and an
// odd one left over makes the quote literal. Three before a quote thus give one backslash and a
// literal quote; four give two, and the quote still opens or closes.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowsCommandLine,
    ::testing::Values(
        SplitCase{"blank_runs_separate", u"p  -t \t 30\t\t-a lock  ",
                  W{u"p", u"-t", u"30", u"-a", u"lock"}},
        SplitCase{"quotes_group_and_vanish", u"p \"2:30 PM\" a\"b c\"d",
                  W{u"p", u"2:30 PM", u"ab cd"}},
        SplitCase{"empty_word", u"p \"\"", W{u"p", u""}},
        SplitCase{"empty_word_between", u"p \"\" x", W{u"p", u"", u"x"}},
        SplitCase{"empty_quotes_inside_word", u"p a\"\"b", W{u"p", u"ab"}},
        SplitCase{"doubled_quote_inside_quotes", u"p \"a\"\"b\" c", W{u"p", u"a\"b", u"c"}},
        SplitCase{"doubled_quote_keeps_quoting", u"p \"a\"\"b c\"", W{u"p", u"a\"b c"}},
        SplitCase{"four_quotes", u"p \"\"\"\"", W{u"p", u"\""}},
        SplitCase{"unterminated_quote", u"p \"a b", W{u"p", u"a b"}},
        SplitCase{"backslashes_alone_are_literal", u"p a\\\\b c\\", W{u"p", u"a\\\\b", u"c\\"}},
        SplitCase{"one_backslash_escapes_quote", u"p a\\\"b", W{u"p", u"a\"b"}},
        SplitCase{"two_backslashes_then_quote", u"p a\\\\\"b c\"", W{u"p", u"a\\b c"}},
        SplitCase{"three_backslashes_then_quote", u"p a\\\\\\\"b", W{u"p", u"a\\\"b"}},
        SplitCase{"four_backslashes_then_quote", u"p \"a\\\\\\\\\" b", W{u"p", u"a\\\\", u"b"}},
        SplitCase{"escaped_quote_inside_quotes", u"p \"a \\\" b\"", W{u"p", u"a \" b"}},
        SplitCase{"even_backslashes_then_doubled_quote", u"p \"a\\\\\"\"b\"", W{u"p", u"a\\\"b"}},
        SplitCase{"non_ascii_kept", u"p \u00e9\U0001f600", W{u"p", u"\u00e9\U0001f600"}}),
    [](const auto& info) { return info.param.name; });

TEST(WindowsArgumentWords, ConvertsEachWordToUtf8) {
  int module_calls = 0;
  const auto module = [&module_calls] {
    ++module_calls;
    return std::u16string(u"C:\\x\\nocto.exe");
  };
  // The expected word is written as two literals because a hex escape takes every hex digit that
  // follows: the c of ck would be read as part of \xb6.
  EXPECT_EQ(argument_words(u"nocto -a \"l\u00f6ck\"", module),
            (std::vector<std::string>{"nocto", "-a",
                                      "l\xc3\xb6"
                                      "ck"}));
  // A line that has words never asks for the module path.
  EXPECT_EQ(module_calls, 0);
}

TEST(WindowsArgumentWords, EmptyCommandLineTakesTheModulePath) {
  EXPECT_EQ(argument_words(u"", [] { return std::u16string(u"C:\\x\\nocto.exe"); }),
            std::vector<std::string>{"C:\\x\\nocto.exe"});
}

TEST(WindowsArgumentWords, UnpairedSurrogateBecomesInvalidUtf8) {
  // 0xD800 put through the three-byte pattern as it stands gives ED A0 80, which is not valid
  // UTF-8. The word is neither dropped nor replaced.
  const std::u16string line = u"nocto -t " + std::u16string(1, char16_t(0xD800));
  EXPECT_EQ(argument_words(line, [] { return std::u16string(); }),
            (std::vector<std::string>{"nocto", "-t", "\xed\xa0\x80"}));
}

}  // namespace
}  // namespace nocto
