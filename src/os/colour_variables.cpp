/*
 * Takes one snapshot of five environment variables, leaving their values uninterpreted.
 */
#include "os/colour_variables.hpp"

namespace nocto {

ColourVariables read_colour_variables(const Environment& env) {
  // Filled by position, so the order must match the fields.
  return ColourVariables{
      env.get("NO_COLOR"), env.get("CLICOLOR"), env.get("CLICOLOR_FORCE"),
      env.get("TERM"),     env.get("CI"),
  };
}

}  // namespace nocto
