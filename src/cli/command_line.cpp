#include "cli/command_line.hpp"

#include "cli/scanner.hpp"
#include "os/terminal/colour_rules.hpp"

namespace nocto {

Result<CliOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& words) {
  static constexpr ValueParsers kParsers{&parse_time_spec, &parse_power_action};
  return parse_command_line(words, kParsers);
}

void write_command_line_exit(const CommandLineExit& error, OutputStream& out, OutputStream& err,
                             const Environment& env) {
  OutputStream& stream = error.stream == StreamId::standard_output ? out : err;
  if (styles_enabled(env, stream)) {
    (void)stream.write_styled(error.text);
  } else {
    (void)stream.write(plain_text(error.text));
  }
}

}  // namespace nocto
