/*
 * Builds the styled text for help and for refused command lines. The message functions return just
 * the sentence about what went wrong, and error_text sets it between the label, an optional tip,
 * an optional usage line and the pointer to --help. Help and errors share add_usage_line, so both
 * show the required arguments alike. The ordinary options in the help come from the option table,
 * the steering commands from a list kept here.
 */
#include "cli/texts.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace nocto {

namespace {

constexpr std::string_view kAbout = "A Windows power management utility with countdown timer";

constexpr Style kBold{true, false, Color::none};
constexpr Style kHeading{true, true, Color::none};
constexpr Style kErrorLabel{true, false, Color::red};
constexpr Style kOffending{false, false, Color::yellow};
constexpr Style kGood{false, false, Color::green};

// Collects styled runs; neighbours of one style become one run, and empty
// runs are dropped, so that the text carries no empty style sequences.
class TextBuilder {
 public:
  TextBuilder& add(std::string_view text, Style style = {}) {
    if (text.empty()) {
      return *this;
    }
    // Only the last run is compared, so the text keeps its order: two plain pieces in a row become
    // one run, but a bold one between them keeps them apart.
    if (!text_.empty() && text_.back().style == style) {
      text_.back().text += text;
    } else {
      text_.push_back({style, std::string(text)});
    }
    return *this;
  }
  TextBuilder& add(const StyledText& text) {
    for (const StyledSpan& span : text) {
      add(span.text, span.style);
    }
    return *this;
  }
  // Moves the runs out, so this is the last call on a builder. The result is a value of its own,
  // which lets it end a chain on a temporary.
  StyledText take() { return std::move(text_); }

 private:
  StyledText text_;
};

void add_usage_arg(TextBuilder& b, ArgId id) {
  const ArgDef& arg = arg_def(id);
  b.add("--" + std::string(arg.long_name), kBold);
  if (arg.takes_value()) {
    b.add(" <" + std::string(arg.value_name) + ">");
  }
}

// The required arguments are printed whatever the form. The general form puts "[OPTIONS]" before
// them, the given form puts the other arguments after them.
void add_usage_line(TextBuilder& b, std::string_view program, const Usage& usage) {
  b.add(program, kBold);
  if (usage.form == Usage::Form::general) {
    b.add(" [OPTIONS]");
  }
  for (ArgId id : kRequired) {
    b.add(" ");
    add_usage_arg(b, id);
  }
  if (usage.form == Usage::Form::given) {
    std::vector<ArgId> listed;
    for (ArgId id : usage.given) {
      // Required arguments are already printed, and a repeatable one given twice is listed once,
      // at its first place.
      if (is_required(id) || std::find(listed.begin(), listed.end(), id) != listed.end()) {
        continue;
      }
      listed.push_back(id);
      b.add(" ");
      add_usage_arg(b, id);
    }
  }
}

// The commands that reach a running countdown, in the help text.
struct SteerHelp {
  std::string_view option;
  std::string_view rest;
  std::string_view help;
};

// The option is printed bold and the rest plain, so the rest carries its own leading space. The
// longest pair, "--postpone" with its values, takes 10 + 16 = 26 characters, the 26 in the column
// below; a longer one needs that number raised.
constexpr SteerHelp kSteerHelp[] = {
    {"--status", " [--json]",
     "List this user's pending countdowns: process id, action, set time, time left, flush, user"},
    {"--cancel", " [PID]", "Cancel the countdown PID, or this user's only one"},
    {"--postpone", " <MINUTES> [PID]",
     "Move the end of the countdown PID, or of this user's only one, later by MINUTES"},
    {"--version", "", "Print the version"},
};
// Where the help texts of those lines begin.
constexpr std::size_t kSteerHelpColumn = 6 + 26 + 2;

}  // namespace

StyledText help_text(std::string_view program) {
  TextBuilder b;
  b.add(kAbout).add("\n\n").add("Usage:", kHeading).add(" ");
  add_usage_line(b, program, Usage::general());
  b.add("\n\n").add("Options:", kHeading).add("\n");

  // Must count exactly what the loop below prints after the indent. "-t, --time <TIME>" is 2 + 2 +
  // 2 + 4 for the names and 3 + 4 for the value, 17 in all. The short name's room is counted even
  // when there is none, as spaces fill it.
  const auto flags_width = [](const ArgDef& arg) {
    // "-t, --time <TIME>"
    std::size_t width = 2 + 2 + 2 + arg.long_name.size();
    if (arg.takes_value()) {
      width += 3 + arg.value_name.size();
    }
    return width;
  };
  // The widest entry has to be known before the first line is printed, hence two passes over the
  // table.
  std::size_t widest = 0;
  for (const ArgDef& arg : kArgs) {
    widest = std::max(widest, flags_width(arg));
  }
  for (const ArgDef& arg : kArgs) {
    b.add("  ");
    if (arg.short_name != '\0') {
      // The braces make a string of these two characters; parentheses would pick the constructor
      // that takes a count and a character.
      b.add(std::string{'-', arg.short_name}, kBold).add(", ");
    } else {
      // A long name alone stands where the others' long names do.
      b.add("    ");
    }
    b.add("--" + std::string(arg.long_name), kBold);
    if (arg.takes_value()) {
      b.add(" <" + std::string(arg.value_name) + ">");
    }
    // The widest entry gets two spaces and narrower ones more, so the subtraction cannot go below
    // zero.
    b.add(std::string(widest + 2 - flags_width(arg), ' ')).add(arg.help).add("\n");
  }
  b.add("\n").add("Steering a running countdown (each a command of its own):", kHeading).add("\n");
  for (const SteerHelp& line : kSteerHelp) {
    b.add("      ").add(line.option, kBold).add(line.rest);
    // For "--postpone" this leaves 34 - 6 - 10 - 16 = 2 spaces, for "--version" 19. The sizes are
    // unsigned, so an entry longer than 28 characters would wrap to a huge count.
    b.add(std::string(kSteerHelpColumn - 6 - line.option.size() - line.rest.size(), ' '))
        .add(line.help)
        .add("\n");
  }
  b.add("  Their exit status: 0 done, 1 failed, 2 bad request, 3 nothing pending, 4 refused\n");
  return b.take();
}

// Each part brings its own blank line in front, so the message must not end in a line break.
StyledText error_text(std::string_view program, const StyledText& message, const Usage& usage,
                      std::optional<ArgId> tip) {
  TextBuilder b;
  b.add("error:", kErrorLabel).add(" ").add(message);
  if (tip) {
    b.add("\n\n  ")
        .add("tip:", kGood)
        .add(" a similar argument exists: '")
        .add("--" + std::string(arg_def(*tip).long_name), kGood)
        .add("'");
  }
  if (usage.form != Usage::Form::none) {
    b.add("\n\n").add("Usage:", kHeading).add(" ");
    add_usage_line(b, program, usage);
  }
  b.add("\n\nFor more information, try '").add("--help", kBold).add("'.\n");
  return b.take();
}

// Carries none of the typed bytes, so the error text stays valid UTF-8.
StyledText invalid_utf8_message() {
  return TextBuilder().add("invalid UTF-8 was detected in one or more arguments").take();
}

// At least one flag must be true, or the heading stands with nothing under it. finish calls this
// only when something is missing.
StyledText missing_required_message(bool time_missing, bool action_missing) {
  TextBuilder message;
  message.add("the following required arguments were not provided:");
  if (time_missing) {
    message.add("\n  ").add(display_form(ArgId::time), kGood);
  }
  if (action_missing) {
    message.add("\n  ").add(display_form(ArgId::action), kGood);
  }
  return message.take();
}

// Here the argument itself is at fault, so it gets the offending colour; where a value is at
// fault, the value gets it and the argument is bold.
StyledText repeated_argument_message(ArgId id) {
  return TextBuilder()
      .add("the argument '")
      .add(display_form(id), kOffending)
      .add("' cannot be used multiple times")
      .take();
}

// Empty text adds no run, so the message reads "invalid value ''" with the quotes in one plain
// run. The refusal follows the colon unchanged.
StyledText invalid_value_message(ArgId id, std::string_view text, std::string_view refusal) {
  return TextBuilder()
      .add("invalid value '")
      .add(text, kOffending)
      .add("' for '")
      .add(display_form(id), kBold)
      .add("': ")
      .add(refusal)
      .take();
}

StyledText missing_value_message(ArgId id) {
  return TextBuilder()
      .add("a value is required for '")
      .add(display_form(id), kBold)
      .add("' but none was supplied")
      .take();
}

StyledText unexpected_value_message(ArgId id, std::string_view value) {
  return TextBuilder()
      .add("unexpected value '")
      .add(value, kOffending)
      .add("' for '")
      .add(display_form(id), kBold)
      .add("' found; no more were expected")
      .take();
}

// Shows the word just as it is passed, so a caller that wants "=value" left out has to cut it off
// first.
StyledText unexpected_argument_message(std::string_view word) {
  return TextBuilder().add("unexpected argument '").add(word, kOffending).add("' found").take();
}

}  // namespace nocto
