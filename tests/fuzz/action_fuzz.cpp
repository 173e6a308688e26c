// The action keyword: what is accepted is one of the six keywords in some
// letter case, and every keyword's own spelling reads back as that action.

#include "base/utf8.hpp"
#include "domain/power_action.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace nocto;

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<PowerAction, std::string> parsed = parse_power_action(text);
  if (!parsed) {
    FUZZ_CHECK(parsed.error() ==
               "Invalid action: " + std::string(text) +
                   ". Valid actions are: hibernate, sleep, shutdown, restart, logoff, lock");
    return 0;
  }
  const PowerAction action = parsed.value();
  const std::string_view word = keyword(action);
  FUZZ_CHECK(is_valid_utf8(text));
  // One code point per letter of the keyword; an ASCII spelling is the
  // keyword in some letter case.
  std::size_t code_points = 0;
  bool ascii = true;
  for (std::string_view rest = text; !rest.empty(); ++code_points) {
    const auto cp = decode_code_point(rest);
    FUZZ_CHECK(cp.has_value());
    ascii = ascii && cp->value < 0x80;
    rest.remove_prefix(cp->length);
  }
  FUZZ_CHECK(code_points == word.size());
  if (ascii) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      FUZZ_CHECK(ascii_lower(text[i]) == word[i]);
    }
  }
  const Result<PowerAction, std::string> again = parse_power_action(word);
  FUZZ_CHECK(again && again.value() == action);
  return 0;
}
