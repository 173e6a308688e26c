#include "cli/command_line.hpp"

namespace nocto {

// Interim: the scanner is not written yet.
Result<CliOptions, CommandLineError> parse_command_line(const std::vector<std::string>&) {
  return make_err(CommandLineError{CliErrorKind::help_on_empty,
                                   {{Style{}, "command line not implemented yet\n"}},
                                   StreamId::standard_error,
                                   2});
}

bool styles_enabled(const Environment&, const OutputStream&) {
  return false;
}

void write_command_line_error(const CommandLineError& error, OutputStream& out, OutputStream& err,
                              const Environment& env) {
  OutputStream& stream = error.stream == StreamId::standard_output ? out : err;
  if (styles_enabled(env, stream)) {
    stream.write_styled(error.text);
  } else {
    stream.write(plain_text(error.text));
  }
}

}  // namespace nocto
