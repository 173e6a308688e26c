#pragma once

// The process's command-line words.

#include <string>
#include <vector>

namespace nocto {

// The process's argument words, UTF-8 (invalid sequences kept as they are,
// for the parser to refuse).
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace nocto
