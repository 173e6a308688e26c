/*
 * Looks options up in the constant table by linear scan, and suggests the nearest long name for an
 * unknown one.
 */
#include "cli/option_table.hpp"

#include "base/jaro.hpp"

#include <algorithm>

namespace nocto {

bool is_required(ArgId id) {
  return std::find(kRequired.begin(), kRequired.end(), id) != kRequired.end();
}

// Names are stored without dashes, so name must come without them.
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
    // Without the first test a NUL letter would match an option that has no short name.
    if (arg.short_name != '\0' && arg.short_name == letter[0]) {
      return arg.id;
    }
  }
  return std::nullopt;
}

std::string display_form(ArgId id) {
  const ArgDef& arg = arg_def(id);
  std::string text = "--" + std::string(arg.long_name);
  if (arg.takes_value()) {
    text += " <" + std::string(arg.value_name) + ">";
  }
  return text;
}

std::optional<ArgId> similar_long_option(std::string_view name) {
  std::optional<ArgId> best;
  JaroScore best_score{7, 10};
  for (const ArgDef& arg : kArgs) {
    const JaroScore score = jaro_score(name, arg.long_name);
    // Exactly 7/10 is refused. Negating the comparison lets an equal score replace the earlier
    // option.
    if (score > JaroScore{7, 10} && !(best_score > score)) {
      best = arg.id;
      best_score = score;
    }
  }
  return best;
}

}  // namespace nocto
