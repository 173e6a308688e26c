#pragma once

// The command line: what it asks for, or the help or error text that ends
// the run before anything else happens.

#include "base/result.hpp"
#include "base/styled_text.hpp"
#include "domain/power_action.hpp"
#include "domain/process_ref.hpp"
#include "domain/time_spec.hpp"
#include "os/process/environment.hpp"
#include "os/terminal/output.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nocto {

struct CliOptions {
  TimeSpec time;
  PowerAction action = PowerAction::hibernate;
  bool ascii = false;
  bool flush = false;
  // The processes to wait for before the countdown, in the order given.
  std::vector<ProcessRef> after;
  // Check that the action can run, then end (--check).
  bool check = false;
  // Close what stands in the way of the action without asking (--force).
  bool force = false;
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

// A command line that names what cannot be waited for: "error: " and the
// message, and the pointer to --help; status 2.
CommandLineExit command_line_refusal(const std::vector<std::string>& words,
                                     std::string_view message);

// Writes the error's text to its stream, styled or plain. Write failures are
// ignored.
void write_command_line_exit(const CommandLineExit& error, OutputStream& out, OutputStream& err,
                             const Environment& env);

}  // namespace nocto
