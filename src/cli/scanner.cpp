/*
 * Reads the words of a command line one at a time and ends with either a filled CliOptions or a
 * CommandLineExit holding the text, stream and status to leave with. parse_command_line passes
 * each word after the first to scan, stops at the first one that yields an exit, and otherwise
 * calls finish, which checks what only the whole line can show. An option still lacking its value
 * is parked in waiting_ between words. Accepted arguments are noted in given_, which later decides
 * what the usage line of an error lists.
 */
#include "cli/scanner.hpp"

#include "base/utf8.hpp"
#include "cli/option_table.hpp"
#include "cli/program_name.hpp"
#include "cli/texts.hpp"
#include "domain/exit_status.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nocto {

namespace {

// Holds the state of one command line. Nothing resets it, so each command line needs a new object,
// and scan must not be called again once it has returned an exit.
class Scanner {
 public:
  Scanner(std::string program, const ValueParsers& parsers)
      : program_(std::move(program)), parsers_(parsers) {}

  // Nothing while the command line may still be good.
  std::optional<CommandLineExit> scan(std::string_view word) {
    // This comes before all else because scan_short_cluster uses the decoded code point without
    // testing whether decoding worked.
    if (!is_valid_utf8(word)) {
      return error(CliErrorKind::invalid_unicode, invalid_utf8_message(), Usage::general());
    }
    // After "--" even a known option is refused, since no argument is taken by position.
    if (options_ended_) {
      return unexpected_argument(word);
    }
    // A word that looks like an option is never taken as a value: "-t -a
    // lock" is a missing time, not the time "-a". A lone "-" is a value.
    const bool looks_like_option = word.size() > 1 && word[0] == '-';
    // The exchange empties waiting_ before the value is parsed, so the word after it starts
    // afresh. For "-t 30", "-t" sets waiting_ and "30" arrives here. An empty word does too, and
    // it is left to the value parser to judge.
    if (waiting_ && !looks_like_option) {
      return take_value(*std::exchange(waiting_, std::nullopt), word);
    }
    // "--" counts as looking like an option, so it is not swallowed as a value: "-t --" is a
    // missing time.
    if (word == "--") {
      if (waiting_) {
        return missing_value(*waiting_);
      }
      options_ended_ = true;
      return std::nullopt;
    }
    // Must come before the short cluster, because a long option also starts with "-" and would be
    // read letter by letter there.
    if (word.starts_with("--")) {
      return scan_long(word.substr(2));
    }
    if (looks_like_option) {
      return scan_short_cluster(word.substr(1));
    }
    return unexpected_argument(word);
  }

  // Call once, after the last word, as it moves after_ out. The order of the checks matters: a
  // lone "-t" leaves given_ empty as well, but is reported as a missing value, not answered with
  // the help text.
  Result<CliOptions, CommandLineExit> finish() {
    if (waiting_) {
      return make_err(missing_value(*waiting_));
    }
    // A lone "--" ends up here too, since it records nothing. Unlike requested help, this text
    // goes to standard error with the usage status.
    if (given_.empty()) {
      return make_err(CommandLineExit{CliErrorKind::help_on_empty, help_text(program_),
                                      StreamId::standard_error, kExitUsage});
    }
    // Both are set only from a value its parser accepted, so being empty means the argument was
    // not given.
    if (!time_ || !action_) {
      return make_err(error(CliErrorKind::missing_required,
                            missing_required_message(!time_, !action_),
                            Usage::listing(given_besides_required())));
    }
    CliOptions options;
    options.time = *time_;
    options.action = *action_;
    options.ascii = ascii_;
    options.flush = flush_;
    options.after = std::move(after_);
    options.check = check_;
    options.force = force_;
    return options;
  }

 private:
  // The body is the word without its dashes, split at the first "=". "time=30" gives the name
  // "time" and the value "30", and "x=a=b" gives the value "a=b". "time=" attaches an empty value,
  // which differs from attaching none: it goes to the parser at once instead of waiting for the
  // next word.
  std::optional<CommandLineExit> scan_long(std::string_view body) {
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) {
      attached = body.substr(equals + 1);
    }
    if (name.empty()) {
      // "--=value" names no option at all; show what was typed.
      std::string word = "--";
      word += body;
      return unexpected_argument(word);
    }
    // The name is looked up before waiting_ is checked, so after "-t" an unknown long option is
    // reported itself, not the missing time.
    const std::optional<ArgId> id = find_long(name);
    if (!id) {
      return unknown_long_option(name);
    }
    if (waiting_) {
      return missing_value(*waiting_);
    }
    if (!arg_def(*id).takes_value()) {
      if (attached) {
        return unexpected_value(*id, *attached);
      }
      return take_switch(*id);
    }
    // Marked when the name is read, so a repeat is refused before its second value is looked at.
    if (std::optional<CommandLineExit> repeated = mark_seen(*id)) {
      return repeated;
    }
    if (attached) {
      return take_value(*id, *attached);
    }
    waiting_ = id;
    return std::nullopt;
  }

  // Switches may be joined in one word. The first letter that takes a value ends the cluster: the
  // rest of the word is its value, or the next word if nothing is left.
  std::optional<CommandLineExit> scan_short_cluster(std::string_view letters) {
    while (!letters.empty()) {
      // The word is valid UTF-8, so this always decodes.
      const std::size_t length = decode_code_point(letters)->length;
      const std::string_view letter = letters.substr(0, length);
      letters.remove_prefix(length);

      const std::optional<ArgId> id = find_short(letter);
      if (!id) {
        std::string word = "-";
        word += letter;
        return unexpected_argument(word);
      }
      // waiting_ can only come from an earlier word here, because a value letter in this cluster
      // returns at once.
      if (waiting_) {
        return missing_value(*waiting_);
      }
      if (!arg_def(*id).takes_value()) {
        if (std::optional<CommandLineExit> stop = take_switch(*id)) {
          return stop;
        }
        continue;
      }
      if (std::optional<CommandLineExit> repeated = mark_seen(*id)) {
        return repeated;
      }
      if (letters.empty()) {
        waiting_ = id;
        return std::nullopt;
      }
      // "-t30" and, as with "--time=30", "-t=30".
      if (letters.starts_with('=')) {
        letters.remove_prefix(1);
      }
      return take_value(*id, letters);
    }
    return std::nullopt;
  }

  // Returns an error on the second use of an argument that may appear once. Repeatable ones are
  // never marked.
  std::optional<CommandLineExit> mark_seen(ArgId id) {
    if (arg_def(id).repeatable()) {
      return std::nullopt;
    }
    // The id is the index, so the ArgId values must run from 0 to below kArgs.size().
    bool& seen = seen_[static_cast<std::size_t>(id)];
    if (seen) {
      return error(CliErrorKind::repeated_argument, repeated_argument_message(id),
                   Usage::general());
    }
    seen = true;
    return std::nullopt;
  }

  std::optional<CommandLineExit> take_switch(ArgId id) {
    // Help leaves at once, before the repeat check and whatever required arguments are still
    // missing.
    if (id == ArgId::help) {
      return CommandLineExit{CliErrorKind::help_requested, help_text(program_),
                             StreamId::standard_output, kExitSuccess};
    }
    if (std::optional<CommandLineExit> repeated = mark_seen(id)) {
      return repeated;
    }
    given_.push_back(id);
    switch (id) {
      case ArgId::ascii:
        ascii_ = true;
        break;
      case ArgId::flush:
        flush_ = true;
        break;
      case ArgId::check:
        check_ = true;
        break;
      // A switch without a case of its own sets force_, so a new one needs its case above.
      default:
        force_ = true;
        break;
    }
    return std::nullopt;
  }

  // Hands the text to the parser belonging to the id; an id other than after or time is treated as
  // the action. A refusal stores nothing and becomes the tail of the error message.
  std::optional<CommandLineExit> take_value(ArgId id, std::string_view text) {
    std::optional<std::string> refusal;
    if (id == ArgId::after) {
      Result<ProcessRef, std::string> parsed = parsers_.after(text);
      if (parsed) {
        after_.push_back(std::move(parsed).value());
      } else {
        refusal = std::move(parsed.error());
      }
    } else if (id == ArgId::time) {
      Result<TimeSpec, std::string> parsed = parsers_.time(text);
      if (parsed) {
        time_ = parsed.value();
      } else {
        refusal = std::move(parsed.error());
      }
    } else {
      Result<PowerAction, std::string> parsed = parsers_.action(text);
      if (parsed) {
        action_ = parsed.value();
      } else {
        refusal = std::move(parsed.error());
      }
    }
    if (refusal) {
      return error(CliErrorKind::invalid_value, invalid_value_message(id, text, *refusal),
                   Usage::none());
    }
    // Recorded only once the value is accepted, so the list never holds an option whose value
    // failed.
    given_.push_back(id);
    return std::nullopt;
  }

  CommandLineExit missing_value(ArgId id) {
    return error(CliErrorKind::missing_value, missing_value_message(id), Usage::none());
  }

  // The refused switch is not in given_, so it is added here to appear in the usage line.
  CommandLineExit unexpected_value(ArgId id, std::string_view value) {
    std::vector<ArgId> listed = given_besides_required();
    listed.push_back(id);
    return error(CliErrorKind::unexpected_value, unexpected_value_message(id, value),
                 Usage::listing(std::move(listed)));
  }

  CommandLineExit unexpected_argument(std::string_view word) {
    return error(CliErrorKind::unexpected_argument, unexpected_argument_message(word),
                 Usage::general());
  }

  // Shown as "--" and the name, without any "=value". The usage line lists
  // what has been given so far and the suggestion, as if it had been typed.
  CommandLineExit unknown_long_option(std::string_view name) {
    const std::optional<ArgId> tip = similar_long_option(name);
    // Takes given_ whole, required arguments included. They are not printed twice, but they keep
    // the list from being empty, which would turn the usage line into the general "[OPTIONS]"
    // form.
    std::vector<ArgId> listed = given_;
    if (tip) {
      listed.push_back(*tip);
    }
    return error(CliErrorKind::unexpected_argument,
                 unexpected_argument_message("--" + std::string(name)),
                 Usage::listing(std::move(listed)), tip);
  }

  std::vector<ArgId> given_besides_required() const {
    std::vector<ArgId> out;
    for (ArgId id : given_) {
      if (!is_required(id)) {
        out.push_back(id);
      }
    }
    return out;
  }

  CommandLineExit error(CliErrorKind kind, const StyledText& message, const Usage& usage,
                        std::optional<ArgId> tip = std::nullopt) const {
    return CommandLineExit{kind, error_text(program_, message, usage, tip),
                           StreamId::standard_error, kExitUsage};
  }

  std::string program_;
  // Held by reference, so the parsers must outlive the scanner.
  const ValueParsers& parsers_;
  // A value option whose value is to be the next word.
  std::optional<ArgId> waiting_;
  // After "--" every word is a stray word.
  bool options_ended_ = false;
  std::array<bool, kArgs.size()> seen_{};
  // Arguments given so far, in order, value options once their value is in.
  std::vector<ArgId> given_;
  std::optional<TimeSpec> time_;
  std::optional<PowerAction> action_;
  bool ascii_ = false;
  bool flush_ = false;
  std::vector<ProcessRef> after_;
  bool check_ = false;
  bool force_ = false;
};

}  // namespace

// The first word only names the program. With no words at all the loop does not run, and finish
// answers with the help text under the default name.
Result<CliOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& words,
                                                       const ValueParsers& parsers) {
  Scanner scanner(words.empty() ? std::string(kCommandName) : program_name(words[0]), parsers);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (std::optional<CommandLineExit> stop = scanner.scan(words[i])) {
      return make_err(std::move(*stop));
    }
  }
  return scanner.finish();
}

}  // namespace nocto
