#include "base/unicode_text.hpp"
#include "base/utf8.hpp"
#include "domain/power_action.hpp"

#include <optional>
#include <string>

namespace nocto {

namespace {

// The text lower-cased with the full default mapping, as long as every code
// point becomes one ASCII letter. Anything else (a space, a digit, a hyphen,
// any other character) could never be equal to a keyword, so there is no
// need to know what it lower-cases to.
std::optional<std::string> lower_case_letters(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  while (!text.empty()) {
    const std::optional<CodePoint> decoded = decode_code_point(text);
    if (!decoded) {
      return std::nullopt;
    }
    const std::optional<char> letter = unicode::lower_case_ascii_letter(decoded->value);
    if (!letter) {
      return std::nullopt;
    }
    lowered.push_back(*letter);
    text.remove_prefix(decoded->length);
  }
  return lowered;
}

}  // namespace

Result<PowerAction, std::string> parse_power_action(std::string_view text) {
  if (const std::optional<std::string> lowered = lower_case_letters(text)) {
    for (PowerAction action : kAllPowerActions) {
      if (*lowered == keyword(action)) {
        return action;
      }
    }
  }
  return make_err("Invalid action: " + std::string(text) +
                  ". Valid actions are: hibernate, sleep, shutdown, restart, logoff, lock");
}

}  // namespace nocto
