#pragma once

// The Windows command line split into argument words (portable logic, tested
// on every platform).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// Splits a Windows command line (as GetCommandLineW returns it) into argument
// words the way the Microsoft C runtime does, so that Nocto sees the same
// words as any other program started with the same command line:
//
// - The program's name runs up to the first space or tab outside double
//   quotes; its double quotes switch quoting on and off and are dropped, and
//   backslashes in it are plain characters (a path such as "C:\dir\" must
//   not escape its closing quote).
// - Then words are separated by runs of spaces and tabs outside quotes. A
//   double quote switches quoting and is dropped; inside quotes, two double
//   quotes give one literal quote and quoting stays on. n backslashes followed
//   by a double quote give n/2 backslashes and, for odd n, a literal quote
//   (for even n the quote switches quoting); backslashes not followed by a
//   quote are literal. A word made only of quotes ("") is an empty word.
//
// An empty command line gives no words at all; the caller then takes the
// module's path (GetModuleFileNameW) as the program's name.
std::vector<std::u16string> split_windows_command_line(std::u16string_view command_line);

// The argument words for parse_command_line from a Windows command line:
// split as above, each word converted to UTF-8 (an unpaired surrogate kept in
// a form the parser refuses as invalid UTF-8), and, for an empty command line,
// the module's path as the only word. module_path is called only then.
std::vector<std::string> argument_words(std::u16string_view command_line,
                                        const std::function<std::u16string()>& module_path);

}  // namespace nocto
