#include "os/terminal/colour_rules.hpp"

#include <cstdint>

namespace nocto {

ColourVariables read_colour_variables(const Environment& env) {
  return ColourVariables{
      env.get("NO_COLOR"), env.get("CLICOLOR"), env.get("CLICOLOR_FORCE"),
      env.get("TERM"),     env.get("CI"),
  };
}

// Styled only where someone will see the styles and nobody asked for plain
// text; the colour variables are read in order of precedence.
bool styles_enabled(const Environment& env, const OutputStream& stream) {
  const ColourVariables vars = read_colour_variables(env);
  const auto set_and_not_empty = [](const std::optional<std::string>& value) {
    return value && !value->empty();
  };
  if (set_and_not_empty(vars.no_color)) {
    return false;
  }
  if (set_and_not_empty(vars.clicolor_force)) {
    return true;
  }
  if (vars.clicolor == "0") {
    return false;
  }
  if (!stream.is_terminal()) {
    return false;
  }
  if (vars.term == "dumb" && !vars.clicolor && !vars.ci) {
    return false;
  }
  return true;
}

bool decide_standard_error_colour(const Environment& env, ConsoleApi& terminal,
                                  const TerminalFlags& flags) {
  const ColourVariables vars = read_colour_variables(env);
  bool on = flags.terminal && !vars.no_color;
  if (on) {
    if (flags.escape_sequences) {
      on = vars.term != "dumb";
    } else {
      // A console that does not take escape sequences yet may be switched to
      // them; colour is shown only if that works.
      const std::optional<std::uint32_t> mode = terminal.console_mode(StdHandle::error);
      on = mode &&
           terminal.set_console_mode(StdHandle::error, *mode | kEnableVirtualTerminalProcessing);
    }
  }
  if (on) {
    on = !vars.clicolor || *vars.clicolor != "0";
  }
  if (!on) {
    on = vars.clicolor_force && *vars.clicolor_force != "0";
  }
  return on;
}

}  // namespace nocto
