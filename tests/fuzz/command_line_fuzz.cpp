// The command-line scanner with the real value parsers. The input is a list
// of words separated by NUL bytes, the first one the program's name.
//
// Whatever is accepted is a valid run: written back as a plain command line
// it reads as the same options. Whatever is refused says so on standard error
// with status 2 (help on standard output with status 0), and the same words
// always give the same outcome.

#include "cli/command_line.hpp"

#include "base/utf8.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace nocto;

namespace {

std::string time_text(const TimeSpec& time) {
  if (const auto* minutes = std::get_if<Minutes>(&time)) {
    return std::to_string(minutes->count);
  }
  return format_clock_time(std::get<ClockTime>(time));
}

bool same(const CliOptions& a, const CliOptions& b) {
  return a.time == b.time && a.action == b.action && a.ascii == b.ascii && a.flush == b.flush &&
         a.after == b.after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back().push_back(static_cast<char>(data[i]));
    }
  }
  const Result<CliOptions, CommandLineExit> parsed = parse_command_line(words);
  const Result<CliOptions, CommandLineExit> again = parse_command_line(words);
  FUZZ_CHECK(parsed.ok() == again.ok());

  if (!parsed) {
    const CommandLineExit& exit = parsed.error();
    FUZZ_CHECK(exit.kind == again.error().kind);
    FUZZ_CHECK(plain_text(exit.text) == plain_text(again.error().text));
    FUZZ_CHECK(!plain_text(exit.text).empty());
    if (exit.kind == CliErrorKind::help_requested) {
      FUZZ_CHECK(exit.stream == StreamId::standard_output && exit.exit_status == 0);
    } else {
      FUZZ_CHECK(exit.stream == StreamId::standard_error && exit.exit_status == 2);
    }
    return 0;
  }

  // Every argument was valid UTF-8, or it would have been refused.
  for (std::size_t i = 1; i < words.size(); ++i) {
    FUZZ_CHECK(is_valid_utf8(words[i]));
  }
  const CliOptions& options = parsed.value();
  FUZZ_CHECK(same(options, again.value()));
  std::vector<std::string> plain{"nocto", "--time", time_text(options.time), "--action",
                                 std::string(keyword(options.action))};
  if (options.ascii) {
    plain.push_back("-A");
  }
  if (options.flush) {
    plain.push_back("-f");
  }
  for (const ProcessRef& ref : options.after) {
    // An id reads back as its decimal digits, a name as itself.
    FUZZ_CHECK(ref.id.has_value() == ref.name.empty());
    plain.push_back("--after=" + (ref.id ? std::to_string(*ref.id) : ref.name));
  }
  const Result<CliOptions, CommandLineExit> reread = parse_command_line(plain);
  FUZZ_CHECK(reread && same(reread.value(), options));
  return 0;
}
