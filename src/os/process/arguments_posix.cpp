/*
 * Copies argv, program name included, into strings the caller owns.
 */
#include "os/process/arguments.hpp"

namespace nocto {

std::vector<std::string> process_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace nocto
