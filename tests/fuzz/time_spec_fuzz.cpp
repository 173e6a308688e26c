// The time given on the command line: whatever is accepted is a valid time,
// and shown again it reads back as the same time.

#include "domain/time_spec.hpp"

#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

using namespace nocto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The refusal must quote the input whole; text carries its length, so a NUL byte inside it is
  // compared too.
  const Result<TimeSpec, std::string> parsed = parse_time_spec(text);
  if (!parsed) {
    FUZZ_CHECK(parsed.error().starts_with("Invalid input: '" + std::string(text) + "'"));
    return 0;
  }
  // The count goes back in as plain decimal digits. If they read back as a clock time, std::get
  // throws, which stops the fuzzer as well.
  if (const auto* minutes = std::get_if<Minutes>(&parsed.value())) {
    const Result<TimeSpec, std::string> again = parse_time_spec(std::to_string(minutes->count));
    FUZZ_CHECK(again && std::get<Minutes>(again.value()) == *minutes);
    return 0;
  }
  const ClockTime& time = std::get<ClockTime>(parsed.value());
  FUZZ_CHECK(time.hour < 24 && time.minute < 60 && time.second < 60);
  // A leap second is held as second 59 with the flag set, so second never reaches 60.
  FUZZ_CHECK(!time.leap_second || time.second == 59);
  const std::string shown = format_clock_time(time);
  const Result<TimeSpec, std::string> again = parse_time_spec(shown);
  // The alternative is checked first so that std::get below cannot throw.
  FUZZ_CHECK(again && std::holds_alternative<ClockTime>(again.value()));
  FUZZ_CHECK(std::get<ClockTime>(again.value()) == time);
  return 0;
}
