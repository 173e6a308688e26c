/*
 * Ties the command-line parser to its value parsers, and builds and prints the texts that end a
 * run early. A refusal is returned as data and written separately, so the caller decides when it
 * is shown.
 */
#include "cli/command_line.hpp"

#include "cli/program_name.hpp"
#include "cli/scanner.hpp"
#include "cli/texts.hpp"
#include "domain/exit_status.hpp"
#include "os/terminal/colour_rules.hpp"

namespace nocto {

Result<CliOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& words) {
  static constexpr ValueParsers kParsers{&parse_time_spec, &parse_power_action, &parse_process_ref};
  return parse_command_line(words, kParsers);
}

CommandLineExit command_line_refusal(const std::vector<std::string>& words,
                                     std::string_view message) {
  // An empty word list has no words[0] to take the name from.
  const std::string program = words.empty() ? std::string(kCommandName) : program_name(words[0]);
  StyledText text{{Style{}, std::string(message)}};
  return CommandLineExit{CliErrorKind::invalid_value,
                         error_text(program, text, Usage::none(), std::nullopt),
                         StreamId::standard_error, kExitUsage};
}

void write_command_line_exit(const CommandLineExit& error, OutputStream& out, OutputStream& err,
                             const Environment& env) {
  OutputStream& stream = error.stream == StreamId::standard_output ? out : err;
  // Asked of the chosen stream, since the help and the errors may go to different streams.
  if (styles_enabled(env, stream)) {
    (void)stream.write_styled(error.text);
  } else {
    (void)stream.write(plain_text(error.text));
  }
}

}  // namespace nocto
