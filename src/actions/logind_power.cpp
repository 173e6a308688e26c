#include "actions/logind_power.hpp"

#include "base/outside_text.hpp"
#include "os/errors/errno_text.hpp"

#include <string_view>

namespace nocto {

namespace {

// The error logind answers with when the caller belongs to no session.
constexpr std::string_view kNoSession = "org.freedesktop.login1.NoSessionForPID";

std::string_view can_method(PowerAction action) {
  switch (action) {
    case PowerAction::hibernate:
      return "CanHibernate";
    case PowerAction::sleep:
      return "CanSuspend";
    case PowerAction::shutdown:
      return "CanPowerOff";
    case PowerAction::restart:
      return "CanReboot";
    default:
      return "";
  }
}

// The kind of inhibitor lock that holds the action off.
std::string_view inhibitor_kind(PowerAction action) {
  switch (action) {
    case PowerAction::hibernate:
    case PowerAction::sleep:
      return "sleep";
    case PowerAction::shutdown:
    case PowerAction::restart:
      return "shutdown";
    default:
      return "";
  }
}

std::string_view action_noun(PowerAction action) {
  switch (action) {
    case PowerAction::hibernate:
      return "hibernation";
    case PowerAction::sleep:
      return "sleep";
    case PowerAction::shutdown:
      return "shutdown";
    case PowerAction::restart:
      return "restart";
    case PowerAction::logoff:
      return "logoff";
    case PowerAction::lock:
      return "lock";
  }
  return "action";
}

bool lists_kind(std::string_view what, std::string_view kind) {
  while (!what.empty()) {
    const std::size_t colon = what.find(':');
    if (what.substr(0, colon) == kind) {
      return true;
    }
    if (colon == std::string_view::npos) {
      break;
    }
    what.remove_prefix(colon + 1);
  }
  return false;
}

// "backup (\"Writing\"), Firefox (\"Downloading\")" for every block inhibitor
// of the action's kind; empty when there is none. A weak block binds
// everyone but root and its owner.
std::string blocking_holders(const std::vector<LogindInhibitor>& inhibitors, PowerAction action) {
  const std::string_view kind = inhibitor_kind(action);
  std::string holders;
  for (const LogindInhibitor& inhibitor : inhibitors) {
    if ((inhibitor.mode != "block" && inhibitor.mode != "block-weak") ||
        !lists_kind(inhibitor.what, kind)) {
      continue;
    }
    if (!holders.empty()) {
      holders += ", ";
    }
    holders += terminal_safe(inhibitor.who) + " (\"" + terminal_safe(inhibitor.why) + "\")";
  }
  return holders;
}

// Why the bus could not be reached, or nothing when the connection is made.
std::optional<std::string> connect_failure(LogindBus& bus) {
  Status<int> connected = bus.connect();
  if (!connected) {
    return "Could not connect to the system bus: " + errno_text_and_number(connected.error());
  }
  return std::nullopt;
}

// The holders of block inhibitors of the action's kind, asked on a
// connection of its own; empty when there are none or they cannot be
// listed.
std::string holders_now(LogindBus& bus, PowerAction action) {
  if (inhibitor_kind(action).empty() || connect_failure(bus)) {
    return {};
  }
  Result<std::vector<LogindInhibitor>, BusError> listed = bus.list_inhibitors();
  if (!listed) {
    return {};
  }
  return blocking_holders(listed.value(), action);
}

Preflight check_session(LogindBus& bus, PowerAction action) {
  if (std::optional<std::string> failure = connect_failure(bus)) {
    return unreached_check(std::move(*failure));
  }
  // The same empty name as the request itself, resolved the same way.
  Result<std::string, BusError> session = bus.ask({"GetSession", std::string()});
  if (session) {
    return {};
  }
  if (session.error().name == kNoSession) {
    Preflight found;
    found.refusal = refusal_line(
        action, "Nocto is not running in a login session (as from cron, a service or systemd-run)",
        "start it from within the session, in its terminal or desktop");
    return found;
  }
  return unreached_check(bus_error_text(session.error()));
}

const std::string_view kAllowIt =
    "run Nocto as root, or allow it with a polkit rule (see the README)";

}  // namespace

LogindCall logind_call(PowerAction action) {
  switch (action) {
    case PowerAction::hibernate:
      return {"Hibernate", false};
    case PowerAction::sleep:
      return {"Suspend", false};
    case PowerAction::shutdown:
      return {"PowerOff", false};
    case PowerAction::restart:
      return {"Reboot", false};
    case PowerAction::logoff:
      return {"TerminateSession", std::string()};
    case PowerAction::lock:
      return {"LockSession", std::string()};
  }
  return {"", false};
}

Status<std::string> execute_logind_power_action(LogindBus& bus, PowerAction action) {
  const LogindCall call = logind_call(action);
  if (call.method.empty()) {
    return make_err(std::string("Unknown power action"));
  }

  Status<int> connected = bus.connect();
  if (!connected) {
    const int e = connected.error();
    return make_err("Could not connect to the system bus: " + errno_text_and_number(e));
  }

  Status<BusError> done = bus.call(call);
  if (done) {
    return Ok{};
  }
  // The suspend requests keep their fixed texts, followed by logind's reason
  // (hibernation not configured, a swap too small, ...), which is what the
  // user needs to put it right.
  std::string text;
  switch (action) {
    case PowerAction::hibernate:
      text = "Failed to hibernate system: " + bus_error_text(done.error());
      break;
    case PowerAction::sleep:
      text = "Failed to put system to sleep: " + bus_error_text(done.error());
      break;
    default:
      text = bus_error_text(done.error());
      break;
  }
  // logind's refusal does not say who stood in the way; its list does.
  if (const std::string holders = holders_now(bus, action); !holders.empty()) {
    text += "; held off by " + holders;
  }
  return make_err(std::move(text));
}

Preflight check_logind_power_action(LogindBus& bus, const ActionPlan& plan, bool root) {
  const PowerAction action = plan.action;
  if (action == PowerAction::logoff || action == PowerAction::lock) {
    return check_session(bus, action);
  }
  if (std::optional<std::string> failure = connect_failure(bus)) {
    return unreached_check(std::move(*failure));
  }
  const std::string method(can_method(action));
  Result<std::string, BusError> answer = bus.ask({method, std::monostate{}});
  if (!answer) {
    return unreached_check(bus_error_text(answer.error()));
  }
  const std::string said = "(" + method + " answers \"" + terminal_safe(answer.value()) + "\")";
  Preflight found;
  if (answer.value() == "na") {
    found.refusal = refusal_line(
        action, "this system does not offer it " + said,
        action == PowerAction::hibernate
            ? "set up hibernation (swap space as large as memory, and the resume device), or "
              "choose another action"
            : "choose another action");
    return found;
  }
  if (answer.value() == "no") {
    found.refusal = refusal_line(action, "logind does not allow this user to " + said, kAllowIt);
    return found;
  }
  if (answer.value() == "challenge") {
    found.refusal = refusal_line(
        action, "logind would ask for a password, and Nocto never asks for one " + said, kAllowIt);
    return found;
  }
  if (answer.value() != "yes") {
    found.warnings.push_back("logind's answer is not \"yes\" " + said + ": the " +
                             std::string(action_noun(action)) + " may be refused");
  }
  // Root overrides other programs' block inhibitors.
  if (root) {
    return found;
  }
  if (const std::string holders = holders_now(bus, action); !holders.empty()) {
    std::string warning = "Other programs hold off the " + std::string(action_noun(action)) + ": " +
                          holders + "; it fails unless they let go by then";
    if (plan.force) {
      warning += " (--force cannot override them: only root or polkit's ignore-inhibit can)";
    }
    found.warnings.push_back(std::move(warning));
  }
  return found;
}

}  // namespace nocto
