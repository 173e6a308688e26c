#pragma once

// The environment variables that turn coloured output on or off, read in one
// place for both colour rules (the command line's texts and the countdown
// line), which weigh them differently on purpose.

#include <optional>
#include <string>

#include "os/environment.hpp"

namespace nocto {

// Each variable's value, or nothing when it is not set.
struct ColourVariables {
  std::optional<std::string> no_color;        // NO_COLOR
  std::optional<std::string> clicolor;        // CLICOLOR
  std::optional<std::string> clicolor_force;  // CLICOLOR_FORCE
  std::optional<std::string> term;            // TERM
  std::optional<std::string> ci;              // CI
};

ColourVariables read_colour_variables(const Environment& env);

}  // namespace nocto
