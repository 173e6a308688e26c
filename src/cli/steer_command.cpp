/*
 * Parses the command lines that act on a running countdown. parse_steer_command first looks for a
 * steering option and returns nothing if there is none, which leaves the words to another parser.
 * Otherwise a SteerScanner reads from the second word on, filling command_ and stopping at the
 * first error or help request. Options that take values read ahead in the same list and move the
 * shared index past what they used. Whether --json fits is settled only after the last word.
 */
#include "cli/steer_command.hpp"

#include "base/utf8.hpp"
#include "cli/program_name.hpp"
#include "cli/texts.hpp"
#include "domain/exit_status.hpp"

#include <array>
#include <string_view>

namespace nocto {

namespace {

constexpr Style kOffending{false, false, Color::yellow};
constexpr Style kBold{true, false, Color::none};

// These decide whether a line is a steering command at all, so an option added to scan must be
// added here too. "--json" is included so that, given alone, it gets the message about "--status".
constexpr std::array<std::string_view, 5> kSteerWords = {"--status", "--cancel", "--postpone",
                                                         "--version", "--json"};

// Matches the option itself or the option followed by "=": "--cancel" and "--cancel=12" match,
// "--cancelled" does not.
bool names_steer_option(std::string_view word) {
  for (const std::string_view option : kSteerWords) {
    if (word == option ||
        (word.starts_with(option) && word.size() > option.size() && word[option.size()] == '=')) {
      return true;
    }
  }
  return false;
}

std::string_view display_of(SteerCommand::Kind kind) {
  switch (kind) {
    case SteerCommand::Kind::status:
      return "--status";
    case SteerCommand::Kind::cancel:
      return "--cancel [PID]";
    case SteerCommand::Kind::postpone:
      return "--postpone <MINUTES> [PID]";
    case SteerCommand::Kind::version:
      // Leaves the switch so that the return below covers this case and gives the function a value
      // on each path.
      break;
  }
  return "--version";
}

// Reads plain decimal digits up to max. Signs, spaces, empty text and leading zeros are refused:
// "0" is a number, "007" is not. Twenty digits is the longest a 64-bit value can be.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t max) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never passes max or wraps. With max 4294967295 and value
    // 429496729, the digit 5 gives the limit 429496729 and passes; 6 gives 429496728 and is
    // refused. max must be at least 9, or the subtraction could wrap.
    if (value > (max - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

// Serves one command line; the taken kind and the json mark are not reset between scans.
class SteerScanner {
 public:
  explicit SteerScanner(std::string program) : program_(std::move(program)) {}

  Result<SteerCommand, CommandLineExit> scan(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string_view word = words[i];
      if (!is_valid_utf8(word)) {
        return make_err(error(invalid_utf8_message()));
      }
      // Help wins over what follows it, but an error in an earlier word has already ended the
      // scan.
      if (word == "-h" || word == "--help") {
        return make_err(CommandLineExit{CliErrorKind::help_requested, help_text(program_),
                                        StreamId::standard_output, kExitSuccess});
      }
      std::string_view name = word;
      std::optional<std::string_view> attached;
      // Only words starting with "--" are split, so "-x=1" stays whole and is shown whole in the
      // error.
      if (const std::size_t equals = word.find('=');
          word.starts_with("--") && equals != 0 && equals != std::string_view::npos) {
        name = word.substr(0, equals);
        attached = word.substr(equals + 1);
      }
      std::optional<CommandLineExit> stop;
      if (name == "--json") {
        stop = attached ? unexpected_value(name, *attached) : take_json();
      } else if (name == "--status" || name == "--version") {
        stop = attached ? unexpected_value(name, *attached)
                        : take_kind(name == "--status" ? SteerCommand::Kind::status
                                                       : SteerCommand::Kind::version);
      } else if (name == "--cancel") {
        // The kind is taken before the value is read, because invalid_value names the option from
        // command_.kind.
        stop = take_kind(SteerCommand::Kind::cancel);
        if (!stop) {
          stop = take_pid(attached, words, i);
        }
      } else if (name == "--postpone") {
        stop = take_kind(SteerCommand::Kind::postpone);
        if (!stop) {
          stop = take_minutes(attached, words, i);
        }
        if (!stop) {
          // The part after "=" belongs to the minutes, so the process id can only be a following
          // word. "--postpone=15 1234" and "--postpone 15 1234" both give 15 minutes and process
          // 1234.
          stop = take_pid(std::nullopt, words, i);
        }
      } else {
        // Catches "--" and surplus values as well, such as the "13" in "--cancel 12 13".
        stop = error(unexpected_argument_message(word));
      }
      if (stop) {
        return make_err(std::move(*stop));
      }
    }
    // Checked at the end so that "--json --status" works like "--status --json". kind_taken_ is
    // needed because command_.kind starts as status, so a lone "--json" would otherwise pass as a
    // status command.
    if (json_ && (!kind_taken_ || command_.kind != SteerCommand::Kind::status)) {
      return make_err(error(plain("the argument '--json' can be used only with '--status'")));
    }
    command_.json = json_;
    return command_;
  }

 private:
  static StyledText plain(std::string text) { return {StyledSpan{Style{}, std::move(text)}}; }

  std::optional<CommandLineExit> take_json() {
    if (json_) {
      return error(plain("the argument '--json' cannot be used multiple times"));
    }
    json_ = true;
    return std::nullopt;
  }

  // Allows one command per line, and refuses the same one given twice too. The later command is
  // marked as the offending one, the earlier is shown in bold.
  std::optional<CommandLineExit> take_kind(SteerCommand::Kind kind) {
    if (kind_taken_) {
      StyledText message = plain("the argument '");
      message.push_back({kOffending, std::string(display_of(kind))});
      message.push_back({Style{}, "' cannot be used with '"});
      message.push_back({kBold, std::string(display_of(command_.kind))});
      message.push_back({Style{}, "'"});
      return error(message);
    }
    kind_taken_ = true;
    command_.kind = kind;
    return std::nullopt;
  }

  // The value after "=", or the next word when it is not an option.
  static std::optional<std::string_view> next_value(std::optional<std::string_view> attached,
                                                    const std::vector<std::string>& words,
                                                    std::size_t& i) {
    // An attached value counts even when empty, so "--cancel=" is an invalid process id and not a
    // missing one.
    if (attached) {
      return attached;
    }
    // A word starting with "-" is left for the main loop, so "--postpone -5" lacks its value.
    // Taking a word advances the caller's index, or the loop would read it again as a stray
    // argument.
    if (i + 1 < words.size() && !words[i + 1].starts_with('-')) {
      return words[++i];
    }
    return std::nullopt;
  }

  // The process id is optional: without one, command_.pid stays empty and that is no error.
  std::optional<CommandLineExit> take_pid(std::optional<std::string_view> attached,
                                          const std::vector<std::string>& words, std::size_t& i) {
    const std::optional<std::string_view> text = next_value(attached, words, i);
    if (!text) {
      return std::nullopt;
    }
    // The limit is the largest 32-bit value, so the narrowing cast below loses nothing.
    const std::optional<std::uint64_t> pid = whole_number(*text, 0xFFFFFFFFULL);
    if (!pid || *pid == 0) {
      return invalid_value(*text, "not a process id");
    }
    command_.pid = static_cast<std::uint32_t>(*pid);
    return std::nullopt;
  }

  // Unlike the process id, the minutes are required. Zero is refused, and the upper limit works
  // out at 366 * 24 * 60 = 527040.
  std::optional<CommandLineExit> take_minutes(std::optional<std::string_view> attached,
                                              const std::vector<std::string>& words,
                                              std::size_t& i) {
    const std::optional<std::string_view> text = next_value(attached, words, i);
    if (!text) {
      StyledText message = plain("a value is required for '");
      message.push_back({kBold, "--postpone <MINUTES>"});
      message.push_back({Style{}, "' but none was supplied"});
      return error(message);
    }
    const std::optional<std::uint64_t> minutes = whole_number(*text, kMaxPostponeMinutes);
    if (!minutes || *minutes == 0) {
      return invalid_value(*text, "a whole number of minutes from 1 to " +
                                      std::to_string(kMaxPostponeMinutes) + " is expected");
    }
    command_.minutes = *minutes;
    return std::nullopt;
  }

  CommandLineExit invalid_value(std::string_view text, std::string_view refusal) const {
    StyledText message = plain("invalid value '");
    message.push_back({kOffending, std::string(text)});
    message.push_back({Style{}, "' for '"});
    message.push_back({kBold, std::string(display_of(command_.kind))});
    message.push_back({Style{}, "': " + std::string(refusal)});
    return error(message);
  }

  CommandLineExit unexpected_value(std::string_view name, std::string_view value) const {
    StyledText message = plain("unexpected value '");
    message.push_back({kOffending, std::string(value)});
    message.push_back({Style{}, "' for '"});
    message.push_back({kBold, std::string(name)});
    message.push_back({Style{}, "' found; no more were expected"});
    return error(message);
  }

  // All refusals here share one kind, invalid values included, so only the text tells them apart.
  // They carry neither a usage line nor a tip.
  CommandLineExit error(const StyledText& message) const {
    return CommandLineExit{CliErrorKind::unexpected_argument,
                           error_text(program_, message, Usage::none(), std::nullopt),
                           StreamId::standard_error, kExitUsage};
  }

  std::string program_;
  SteerCommand command_;
  bool kind_taken_ = false;
  bool json_ = false;
};

}  // namespace

std::optional<Result<SteerCommand, CommandLineExit>> parse_steer_command(
    const std::vector<std::string>& words) {
  bool steering = false;
  // Looks at each word up to "--", wherever it stands. In "-t 5 --status" the last word makes the
  // line a steering command, and scan then refuses "-t". In "-- --status" nothing is found.
  for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
    steering = steering || names_steer_option(words[i]);
  }
  if (!steering) {
    return std::nullopt;
  }
  SteerScanner scanner(words.empty() ? std::string(kCommandName) : program_name(words[0]));
  return scanner.scan(words);
}

}  // namespace nocto
