#pragma once

// The command line: the scanner, the help and error texts, and the colour rule
// for those texts.

#include <string>
#include <vector>

#include "base/result.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/environment.hpp"
#include "os/output.hpp"

namespace nocto {

struct CliOptions {
  TimeSpec time;
  PowerAction action = PowerAction::hibernate;
  bool ascii = false;
  bool flush = false;
};

enum class CliErrorKind {
  help_requested,
  help_on_empty,
  unexpected_argument,
  missing_value,
  invalid_value,
  missing_required,
  repeated_argument,
  unexpected_value,
  invalid_unicode,
};

enum class StreamId { standard_output, standard_error };

// A help request or a refused command line: the text to show, where, and the
// exit status the run ends with.
struct CommandLineExit {
  CliErrorKind kind;
  StyledText text;
  StreamId stream;
  int exit_status;
};

// words[0] is the program's name as invoked; the rest are the arguments.
// Words are bytes meant as UTF-8; one that is not valid UTF-8 is refused.
Result<CliOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& words);

// The interpreters of the two option values. parse_command_line uses
// parse_time_spec and parse_power_action; tests put in their own.
struct ValueParsers {
  Result<TimeSpec, std::string> (*time)(std::string_view text);
  Result<PowerAction, std::string> (*action)(std::string_view text);
};

Result<CliOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& words,
                                                       const ValueParsers& parsers);

// The name shown in help and usage lines: the last component of the first
// word taken as a path ("\" and "/" both separate, a drive prefix such as
// "C:" is dropped), or "Nocto" when there is no such component or the word
// is not valid UTF-8.
std::string program_name(std::string_view first_word);

// The help text, for a help request and for an empty command line alike.
StyledText help_text(std::string_view program);

// Jaro similarity of two UTF-8 texts, over code points: 1 for equal texts,
// 0 when nothing matches.
double jaro_similarity(std::string_view a, std::string_view b);

// Whether styled text is shown on this stream, by the colour variables and
// whether the stream is a terminal.
bool styles_enabled(const Environment& env, const OutputStream& stream);

// Writes the error's text to its stream, styled or plain. Write failures are
// ignored.
void write_command_line_exit(const CommandLineExit& error, OutputStream& out, OutputStream& err,
                             const Environment& env);

}  // namespace nocto
