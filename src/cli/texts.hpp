#pragma once

// The help text and the texts of a refused command line, styled.

#include "base/styled_text.hpp"
#include "cli/option_table.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace nocto {

// The help text, for a help request and for an empty command line alike.
StyledText help_text(std::string_view program);

// A usage line either names "[OPTIONS]" in general, or, once arguments have
// been given, lists those besides the required ones.
struct Usage {
  enum class Form { none, general, given };
  Form form = Form::none;
  std::vector<ArgId> given;

  static Usage none() { return {}; }
  static Usage general() { return {Form::general, {}}; }
  // The general form when nothing has been given yet.
  static Usage listing(std::vector<ArgId> given) {
    if (given.empty()) {
      return general();
    }
    return {Form::given, std::move(given)};
  }
};

// "error: " and the message, the tip naming a similar option, the usage line
// and the pointer to --help.
StyledText error_text(std::string_view program, const StyledText& message, const Usage& usage,
                      std::optional<ArgId> tip);

// The messages, each naming what was typed.
StyledText invalid_utf8_message();
StyledText missing_required_message(bool time_missing, bool action_missing);
StyledText repeated_argument_message(ArgId id);
StyledText invalid_value_message(ArgId id, std::string_view text, std::string_view refusal);
StyledText missing_value_message(ArgId id);
StyledText unexpected_value_message(ArgId id, std::string_view value);
StyledText unexpected_argument_message(std::string_view word);

}  // namespace nocto
