#pragma once

// What a run learns about its action before it starts waiting: whether the
// system will let it happen, told while someone is still there to fix it.

#include "domain/power_action.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// The action as the run will ask for it.
struct ActionPlan {
  PowerAction action = PowerAction::lock;
  // Close what stands in the way without asking (--force).
  bool force = false;
  // Whether a countdown comes before the action.
  bool waits = false;
};

// The check's finding: ready when it has neither a refusal nor warnings.
struct Preflight {
  // The action cannot happen: one line, without its line feed, that names
  // the cause and the fix.
  std::optional<std::string> refusal;
  // It may not happen: lines without "Warning: " or line feed.
  std::vector<std::string> warnings;
  // The check could not ask the system at all: why, in the words any other
  // call that fails for the same reason will use. A warning says so too.
  std::optional<std::string> unreached;

  bool ready() const { return !refusal && warnings.empty(); }
};

// "hibernate", "put the system to sleep", "shut down", ...: what follows
// "Cannot " in a refusal.
std::string_view action_verb(PowerAction action);

// The refusal "Cannot <verb>: <cause>; <fix>".
std::string refusal_line(PowerAction action, std::string_view cause, std::string_view fix);

// A check that could not ask: the warning that says why, and the cause kept
// for what follows.
Preflight unreached_check(std::string cause);

}  // namespace nocto
