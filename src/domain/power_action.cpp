/*
 * Gives each action its fixed texts from one constant table: every lookup goes through texts(),
 * and icon() picks between the label and the emoji. The returned views point at string literals,
 * so they stay valid for the whole run.
 */
#include "domain/power_action.hpp"

namespace nocto {

namespace {

struct ActionTexts {
  std::string_view keyword;
  std::string_view description;
  std::string_view emoji;
  std::string_view ascii_label;
};

// Rows stand in the order of PowerAction's values, 0 for hibernate to 5 for lock, because texts()
// uses the value as the index.
constexpr ActionTexts kTexts[] = {
    {"hibernate", "Hibernate the system", "\U0001F4A4", " [HIBERNATE]"},
    {"sleep", "Put the system to sleep", "\U0001F634", " [SLEEP]"},
    {"shutdown", "Shutdown the system", "\U0001F50C", " [SHUTDOWN]"},
    {"restart", "Restart the system", "\U0001F504", " [RESTART]"},
    {"logoff", "Log off the current user", "\U0001F44B", " [LOGOFF]"},
    {"lock", "Lock the workstation", "\U0001F512", " [LOCK]"},
};

const ActionTexts& texts(PowerAction action) {
  return kTexts[static_cast<std::uint8_t>(action)];
}

}  // namespace

[[gnu::hot]] std::string_view keyword(PowerAction action) {
  return texts(action).keyword;
}
std::string_view description(PowerAction action) {
  return texts(action).description;
}
std::string_view emoji(PowerAction action) {
  return texts(action).emoji;
}
std::string_view ascii_label(PowerAction action) {
  return texts(action).ascii_label;
}

std::string_view icon(PowerAction action, bool ascii) {
  return ascii ? ascii_label(action) : emoji(action);
}

}  // namespace nocto
