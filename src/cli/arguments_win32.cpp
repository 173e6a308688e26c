#include "cli/command_line.hpp"

namespace nocto {

// Interim: the words as the C runtime passes them; the command line will be
// read with GetCommandLineW and split here once the splitter is in.
std::vector<std::string> process_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace nocto
