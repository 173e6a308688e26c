#include "cli/command_line.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "domain/exit_status.hpp"
#include "os/colour_variables.hpp"

namespace nocto {

namespace {

constexpr std::string_view kCommandName = "Nocto";
constexpr std::string_view kAbout = "A Windows power management utility with countdown timer";

enum class ArgId { time, action, ascii, flush, help };

struct ArgDef {
  ArgId id;
  char short_name;
  std::string_view long_name;
  // Empty for a switch.
  std::string_view value_name;
  std::string_view help;

  bool takes_value() const { return !value_name.empty(); }
};

// In the order of the help text and of the usage lines.
constexpr std::array<ArgDef, 5> kArgs{{
    {ArgId::time, 't', "time", "TIME",
     "Time specification: either minutes (e.g., '30', '0' for immediate) or target time (e.g., "
     "'14:30', '2:30 PM')"},
    {ArgId::action, 'a', "action", "ACTION",
     "Power action to execute [hibernate, sleep, shutdown, restart, logoff, lock]"},
    {ArgId::ascii, 'A', "ascii", "", "Use ASCII characters only (no Unicode/emojis)"},
    {ArgId::flush, 'f', "flush", "",
     "Flush all file system buffers to disk before executing action (Admin required)"},
    {ArgId::help, 'h', "help", "", "Print help"},
}};

// The arguments every command line must give, in the order of the usage line.
constexpr std::array<ArgId, 2> kRequired{ArgId::time, ArgId::action};

const ArgDef& def(ArgId id) {
  return kArgs[static_cast<std::size_t>(id)];
}

bool is_required(ArgId id) {
  return std::find(kRequired.begin(), kRequired.end(), id) != kRequired.end();
}

std::optional<ArgId> find_long(std::string_view name) {
  for (const ArgDef& arg : kArgs) {
    if (arg.long_name == name) {
      return arg.id;
    }
  }
  return std::nullopt;
}

std::optional<ArgId> find_short(std::string_view letter) {
  if (letter.size() != 1) {
    return std::nullopt;
  }
  for (const ArgDef& arg : kArgs) {
    if (arg.short_name == letter[0]) {
      return arg.id;
    }
  }
  return std::nullopt;
}

// "--time <TIME>", "--ascii".
std::string display_form(ArgId id) {
  const ArgDef& arg = def(id);
  std::string text = "--" + std::string(arg.long_name);
  if (arg.takes_value()) {
    text += " <" + std::string(arg.value_name) + ">";
  }
  return text;
}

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
  StyledText take() { return std::move(text_); }

 private:
  StyledText text_;
};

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

void add_usage_arg(TextBuilder& b, ArgId id) {
  const ArgDef& arg = def(id);
  b.add("--" + std::string(arg.long_name), kBold);
  if (arg.takes_value()) {
    b.add(" <" + std::string(arg.value_name) + ">");
  }
}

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
      if (is_required(id) || std::find(listed.begin(), listed.end(), id) != listed.end()) {
        continue;
      }
      listed.push_back(id);
      b.add(" ");
      add_usage_arg(b, id);
    }
  }
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    if (std::optional<CodePoint> point = decode_code_point(text)) {
      out.push_back(point->value);
      text.remove_prefix(point->length);
    } else {
      // A stray byte stands for itself, apart from every code point.
      out.push_back(0x110000 + static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
    }
  }
  return out;
}

// A Jaro similarity as an exact fraction, so that a score of exactly 0.7 is
// not taken for one above it.
struct JaroScore {
  std::uint64_t numerator;
  std::uint64_t denominator;

  bool operator>(const JaroScore& other) const {
    return numerator * other.denominator > other.numerator * denominator;
  }
};

JaroScore jaro_score(std::string_view a_text, std::string_view b_text) {
  const std::u32string a = code_points(a_text);
  const std::u32string b = code_points(b_text);
  if (a.empty() && b.empty()) {
    return {1, 1};
  }
  if (a.empty() || b.empty()) {
    return {0, 1};
  }
  // Code points match when equal and no further apart than this.
  const std::size_t half = std::max(a.size(), b.size()) / 2;
  const std::size_t range = half > 0 ? half - 1 : 0;
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::uint64_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t from = i > range ? i - range : 0;
    const std::size_t to = std::min(b.size(), i + range + 1);
    for (std::size_t j = from; j < to; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) {
    return {0, 1};
  }
  // Matched code points taken in order that differ, counted in halves.
  std::uint64_t out_of_order = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) {
      continue;
    }
    while (!b_matched[j]) {
      ++j;
    }
    if (a[i] != b[j]) {
      ++out_of_order;
    }
    ++j;
  }
  const std::uint64_t m = matches;
  const std::uint64_t t = out_of_order / 2;
  const std::uint64_t la = a.size();
  const std::uint64_t lb = b.size();
  // (m/la + m/lb + (m-t)/m) / 3 over one denominator.
  return {m * m * lb + m * m * la + (m - t) * la * lb, 3 * la * lb * m};
}

// The long option to suggest for an unknown name: the best one scoring more
// than 0.7; of equal scores the later-defined one.
std::optional<ArgId> similar_long_option(std::string_view name) {
  std::optional<ArgId> best;
  JaroScore best_score{7, 10};
  for (const ArgDef& arg : kArgs) {
    const JaroScore score = jaro_score(name, arg.long_name);
    if (score > JaroScore{7, 10} && !(best_score > score)) {
      best = arg.id;
      best_score = score;
    }
  }
  return best;
}

class Scanner {
 public:
  Scanner(std::string program, const ValueParsers& parsers)
      : program_(std::move(program)), parsers_(parsers) {}

  // Nothing while the command line may still be good.
  std::optional<CommandLineExit> scan(std::string_view word) {
    if (!is_valid_utf8(word)) {
      return error(CliErrorKind::invalid_unicode,
                   TextBuilder().add("invalid UTF-8 was detected in one or more arguments").take(),
                   Usage::general());
    }
    if (options_ended_) {
      return unexpected_argument(word);
    }
    // A word that looks like an option is never taken as a value: "-t -a
    // lock" is a missing time, not the time "-a". A lone "-" is a value.
    const bool looks_like_option = word.size() > 1 && word[0] == '-';
    if (waiting_ && !looks_like_option) {
      return take_value(*std::exchange(waiting_, std::nullopt), word);
    }
    if (word == "--") {
      if (waiting_) {
        return missing_value(*waiting_);
      }
      options_ended_ = true;
      return std::nullopt;
    }
    if (word.starts_with("--")) {
      return scan_long(word.substr(2));
    }
    if (looks_like_option) {
      return scan_short_cluster(word.substr(1));
    }
    return unexpected_argument(word);
  }

  Result<CliOptions, CommandLineExit> finish() {
    if (waiting_) {
      return make_err(missing_value(*waiting_));
    }
    if (given_.empty()) {
      return make_err(CommandLineExit{CliErrorKind::help_on_empty, help_text(program_),
                                      StreamId::standard_error, kExitUsage});
    }
    if (!time_ || !action_) {
      TextBuilder message;
      message.add("the following required arguments were not provided:");
      if (!time_) {
        message.add("\n  ").add(display_form(ArgId::time), kGood);
      }
      if (!action_) {
        message.add("\n  ").add(display_form(ArgId::action), kGood);
      }
      return make_err(error(CliErrorKind::missing_required, message.take(),
                            Usage::listing(given_besides_required())));
    }
    CliOptions options;
    options.time = *time_;
    options.action = *action_;
    options.ascii = ascii_;
    options.flush = flush_;
    return options;
  }

 private:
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
    const std::optional<ArgId> id = find_long(name);
    if (!id) {
      return unknown_long_option(name);
    }
    if (waiting_) {
      return missing_value(*waiting_);
    }
    if (!def(*id).takes_value()) {
      if (attached) {
        return unexpected_value(*id, *attached);
      }
      return take_switch(*id);
    }
    if (std::optional<CommandLineExit> repeated = mark_seen(*id)) {
      return repeated;
    }
    if (attached) {
      return take_value(*id, *attached);
    }
    waiting_ = id;
    return std::nullopt;
  }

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
      if (waiting_) {
        return missing_value(*waiting_);
      }
      if (!def(*id).takes_value()) {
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

  std::optional<CommandLineExit> mark_seen(ArgId id) {
    bool& seen = seen_[static_cast<std::size_t>(id)];
    if (seen) {
      return error(CliErrorKind::repeated_argument,
                   TextBuilder()
                       .add("the argument '")
                       .add(display_form(id), kOffending)
                       .add("' cannot be used multiple times")
                       .take(),
                   Usage::general());
    }
    seen = true;
    return std::nullopt;
  }

  std::optional<CommandLineExit> take_switch(ArgId id) {
    if (id == ArgId::help) {
      return CommandLineExit{CliErrorKind::help_requested, help_text(program_),
                             StreamId::standard_output, kExitSuccess};
    }
    if (std::optional<CommandLineExit> repeated = mark_seen(id)) {
      return repeated;
    }
    given_.push_back(id);
    (id == ArgId::ascii ? ascii_ : flush_) = true;
    return std::nullopt;
  }

  std::optional<CommandLineExit> take_value(ArgId id, std::string_view text) {
    std::optional<std::string> refusal;
    if (id == ArgId::time) {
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
      return error(CliErrorKind::invalid_value,
                   TextBuilder()
                       .add("invalid value '")
                       .add(text, kOffending)
                       .add("' for '")
                       .add(display_form(id), kBold)
                       .add("': ")
                       .add(*refusal)
                       .take(),
                   Usage::none());
    }
    given_.push_back(id);
    return std::nullopt;
  }

  CommandLineExit missing_value(ArgId id) {
    return error(CliErrorKind::missing_value,
                 TextBuilder()
                     .add("a value is required for '")
                     .add(display_form(id), kBold)
                     .add("' but none was supplied")
                     .take(),
                 Usage::none());
  }

  CommandLineExit unexpected_value(ArgId id, std::string_view value) {
    std::vector<ArgId> listed = given_besides_required();
    listed.push_back(id);
    return error(CliErrorKind::unexpected_value,
                 TextBuilder()
                     .add("unexpected value '")
                     .add(value, kOffending)
                     .add("' for '")
                     .add(display_form(id), kBold)
                     .add("' found; no more were expected")
                     .take(),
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
    std::vector<ArgId> listed = given_;
    if (tip) {
      listed.push_back(*tip);
    }
    return error(CliErrorKind::unexpected_argument,
                 unexpected_argument_message("--" + std::string(name)),
                 Usage::listing(std::move(listed)), tip);
  }

  static StyledText unexpected_argument_message(std::string_view word) {
    return TextBuilder().add("unexpected argument '").add(word, kOffending).add("' found").take();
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
    TextBuilder b;
    b.add("error:", kErrorLabel).add(" ").add(message);
    if (tip) {
      b.add("\n\n  ")
          .add("tip:", kGood)
          .add(" a similar argument exists: '")
          .add("--" + std::string(def(*tip).long_name), kGood)
          .add("'");
    }
    if (usage.form != Usage::Form::none) {
      b.add("\n\n").add("Usage:", kHeading).add(" ");
      add_usage_line(b, program_, usage);
    }
    b.add("\n\nFor more information, try '").add("--help", kBold).add("'.\n");
    return CommandLineExit{kind, b.take(), StreamId::standard_error, kExitUsage};
  }

  std::string program_;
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
};

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string program_name(std::string_view word) {
  const std::string fallback(kCommandName);
  if (!is_valid_utf8(word)) {
    return fallback;
  }
  std::string_view path = word;
  std::size_t prefix_components = 0;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    path.remove_prefix(2);
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // "\\server\share\..." and "\\?\C:\...": the first two components name
    // the volume, not a file.
    prefix_components = 2;
  }
  std::string_view last;
  bool have_last = false;
  std::size_t index = 0;
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) {
      ++end;
    }
    const std::string_view component = path.substr(0, end);
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (component.empty()) {
      continue;
    }
    if (index++ < prefix_components) {
      continue;
    }
    // "." names the directory it is in; a path ending in ".." names no file.
    if (component == ".") {
      continue;
    }
    last = component;
    have_last = true;
  }
  if (!have_last || last == "..") {
    return fallback;
  }
  return std::string(last);
}

StyledText help_text(std::string_view program) {
  TextBuilder b;
  b.add(kAbout).add("\n\n").add("Usage:", kHeading).add(" ");
  add_usage_line(b, program, Usage::general());
  b.add("\n\n").add("Options:", kHeading).add("\n");

  const auto flags_width = [](const ArgDef& arg) {
    // "-t, --time <TIME>"
    std::size_t width = 2 + 2 + 2 + arg.long_name.size();
    if (arg.takes_value()) {
      width += 3 + arg.value_name.size();
    }
    return width;
  };
  std::size_t widest = 0;
  for (const ArgDef& arg : kArgs) {
    widest = std::max(widest, flags_width(arg));
  }
  for (const ArgDef& arg : kArgs) {
    b.add("  ")
        .add(std::string{'-', arg.short_name}, kBold)
        .add(", ")
        .add("--" + std::string(arg.long_name), kBold);
    if (arg.takes_value()) {
      b.add(" <" + std::string(arg.value_name) + ">");
    }
    b.add(std::string(widest + 2 - flags_width(arg), ' ')).add(arg.help).add("\n");
  }
  return b.take();
}

double jaro_similarity(std::string_view a, std::string_view b) {
  const JaroScore score = jaro_score(a, b);
  return static_cast<double>(score.numerator) / static_cast<double>(score.denominator);
}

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

Result<CliOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& words) {
  static constexpr ValueParsers kParsers{&parse_time_spec, &parse_power_action};
  return parse_command_line(words, kParsers);
}

// Styled only where someone will see the styles and nobody asked for plain
// text; the colour variables are read in order of precedence.
bool styles_enabled(const Environment& env, const OutputStream& stream) {
  const ColourVariables vars = read_colour_variables(env);
  const auto set_and_not_empty = [](const std::optional<std::string>& value) {
    return value && !value->empty();
  };
  if (set_and_not_empty(vars.no_color)) {
    return false;
  }
  if (set_and_not_empty(vars.clicolor_force)) {
    return true;
  }
  if (vars.clicolor == "0") {
    return false;
  }
  if (!stream.is_terminal()) {
    return false;
  }
  if (vars.term == "dumb" && !vars.clicolor && !vars.ci) {
    return false;
  }
  return true;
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
