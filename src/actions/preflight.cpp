/*
 * Words the outcome of checking a power action in advance: a refusal joins verb, cause and fix
 * into one line, while a check that got no answer yields a warning and leaves the refusal unset.
 */
#include "actions/preflight.hpp"

#include <utility>

namespace nocto {

std::string_view action_verb(PowerAction action) {
  switch (action) {
    case PowerAction::hibernate:
      return "hibernate";
    case PowerAction::sleep:
      return "put the system to sleep";
    case PowerAction::shutdown:
      return "shut down";
    case PowerAction::restart:
      return "restart";
    case PowerAction::logoff:
      return "log off";
    case PowerAction::lock:
      return "lock the session";
  }
  return "act";
}

// The verb must read on from "Cannot": lock with cause "no session" and fix "log in" gives "Cannot
// lock the session: no session; log in".
std::string refusal_line(PowerAction action, std::string_view cause, std::string_view fix) {
  std::string line = "Cannot ";
  line += action_verb(action);
  line += ": ";
  line += cause;
  line += "; ";
  line += fix;
  return line;
}

Preflight unreached_check(std::string cause) {
  Preflight found;
  found.warnings.push_back("Could not check in advance that the action can run: " + cause);
  // Moved only after the warning has copied the text; the other way round, the warning could lose
  // its cause.
  found.unreached = std::move(cause);
  return found;
}

}  // namespace nocto
