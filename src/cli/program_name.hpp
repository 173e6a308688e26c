#pragma once

// The name the help and usage lines give the program.

#include <string>
#include <string_view>

namespace nocto {

// The name shown when the program's own is not known.
inline constexpr std::string_view kCommandName = "Nocto";

// The last component of the first word taken as a path ("\" and "/" both
// separate, a drive prefix such as "C:" is dropped), or "Nocto" when there is
// no such component or the word is not valid UTF-8.
std::string program_name(std::string_view first_word);

}  // namespace nocto
