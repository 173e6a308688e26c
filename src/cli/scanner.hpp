#pragma once

// The scanner of the command line, with the interpreters of the two option
// values passed in.

#include "base/result.hpp"
#include "cli/command_line.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// The interpreters of the option values. parse_command_line(words) uses
// parse_time_spec and parse_power_action; tests put in their own.
struct ValueParsers {
  Result<TimeSpec, std::string> (*time)(std::string_view text);
  Result<PowerAction, std::string> (*action)(std::string_view text);
  Result<ProcessRef, std::string> (*after)(std::string_view text) = &parse_process_ref;
};

// Reads the words in order; the first error, or a help request reached
// before any error, ends the scan.
Result<CliOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& words,
                                                       const ValueParsers& parsers);

}  // namespace nocto
