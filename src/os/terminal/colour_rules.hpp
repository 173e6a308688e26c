#pragma once

// The two colour rules, side by side: one for the command line's help and
// error texts, one for the countdown line. They read the same environment
// variables but weigh them differently on purpose: the texts follow the
// common NO_COLOR / CLICOLOR conventions to the letter, while the countdown
// line, which redraws in place, gives way to any NO_COLOR and takes
// CLICOLOR_FORCE=0 as a "no".

#include "os/process/environment.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/output.hpp"

#include <optional>
#include <string>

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

// Whether the command line's styled text is shown on this stream, by the
// colour variables and whether the stream is a terminal.
bool styles_enabled(const Environment& env, const OutputStream& stream);

// Whether the countdown line on standard error is coloured, from its flags and
// the colour variables; on a console without escape sequences it tries to
// switch them on, and colours only if that works.
bool decide_standard_error_colour(const Environment& env, ConsoleApi& terminal,
                                  const TerminalFlags& flags);

}  // namespace nocto
