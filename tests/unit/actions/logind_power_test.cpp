/*
 * Checks, against an in-memory bus, how power actions become logind requests and how their
 * failures and preflight findings read. Each test builds a fresh FakeBus, sets the fields that
 * decide its replies, runs execute_logind_power_action or check_logind_power_action on it, then
 * compares the returned text and the calls the bus recorded. Expected messages are compared whole,
 * so a change of wording in the code under test must be matched here. The replies have to be set
 * before the function under test runs, since the fake reads them as each call arrives.
 */
#include "actions/logind_power.hpp"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace nocto {
namespace {

// Stands in for the system bus: it records requests in calls and replies from its public fields.
// Requests, questions and the inhibitor list have separate error fields, so a test can refuse a
// request and still let the code list who is holding it off.
class FakeBus final : public LogindBus {
 public:
  // Succeeds while connect_errno is 0. It adds nothing to calls, so a test can tell that no
  // request followed a failed connection.
  Status<int> connect() override {
    connected = true;
    if (connect_errno != 0) {
      return make_err(connect_errno);
    }
    return Ok{};
  }
  Status<BusError> call(const LogindCall& c) override {
    // Recorded before the error check, so a refused request still counts as made.
    calls.push_back(c);
    if (reply_error) {
      return make_err(*reply_error);
    }
    return Ok{};
  }
  // Gives the same answer whichever method is asked, so one field serves both the Can... questions
  // and GetSession. A set answer_error takes precedence over answer.
  Result<std::string, BusError> ask(const LogindCall& c) override {
    calls.push_back(c);
    if (answer_error) {
      return make_err(*answer_error);
    }
    return answer;
  }
  Result<std::vector<LogindInhibitor>, BusError> list_inhibitors() override {
    // Listing is recorded too, with no argument, so it shows up wherever a test compares or walks
    // the whole of calls.
    calls.push_back({"ListInhibitors", std::monostate{}});
    if (list_error) {
      return make_err(*list_error);
    }
    return inhibitors;
  }

  int connect_errno = 0;
  std::optional<BusError> reply_error;
  bool connected = false;
  std::vector<LogindCall> calls;
  // What ask answers: a Can... answer, a session's path.
  std::string answer = "yes";
  std::optional<BusError> answer_error;
  std::vector<LogindInhibitor> inhibitors;
  std::optional<BusError> list_error;
};

// Pairs an action with the single request expected for it, method name and argument together.
struct CallCase {
  PowerAction action;
  LogindCall call;
};

class LogindRequest : public ::testing::TestWithParam<CallCase> {};

// One call per action; the power requests are never interactive, and logoff
// and lock name the caller's own session (the empty name).
TEST_P(LogindRequest, CallsTheManagerMethod) {
  FakeBus bus;
  EXPECT_TRUE(execute_logind_power_action(bus, GetParam().action).ok());
  // Compares the whole list, so a successful action must make exactly this one call: an extra
  // question or a listing of inhibitors would fail the test as surely as a wrong argument.
  EXPECT_EQ(bus.calls, std::vector<LogindCall>{GetParam().call});
}

// A refusal while other programs hold block inhibitors of the action's kind
// names them and why; delay inhibitors and other kinds are left out.
TEST(LogindFailure, NamesWhoHoldsTheActionOff) {
  FakeBus bus;
  bus.reply_error = BusError{"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                             "Interactive authentication required."};
  // Of these four, two belong in the message for a shutdown. Backup counts because "shutdown" is
  // one of the kinds in its colon-separated list, and Edit because "block-weak" is treated as
  // blocking too. Player only delays, and Nocto blocks idle, which is another kind.
  bus.inhibitors = {{"shutdown:sleep", "Backup", "Copying files", "block", 1000, 7},
                    {"sleep", "Player", "Playing", "delay", 1000, 8},
                    {"idle", "Nocto", "Lock", "block", 1000, 9},
                    {"shutdown", "Edit\x1b[2J", "Unsaved", "block-weak", 1000, 10}};
  Status<std::string> result = execute_logind_power_action(bus, PowerAction::shutdown);
  ASSERT_FALSE(result.ok());
  // The bus's own message and error name come first, then the holders in list order. The escape
  // byte in the program's name is expected as the four characters \033, so that a name chosen by
  // another program cannot send control sequences to the terminal.
  EXPECT_EQ(result.error(),
            "Interactive authentication required. "
            "(org.freedesktop.DBus.Error.InteractiveAuthorizationRequired); held off by Backup "
            "(\"Copying files\"), Edit\\033[2J (\"Unsaved\")");
}

// Logoff and lock pass std::string() explicitly so that the argument has the string type, where
// the power requests carry a bool.
INSTANTIATE_TEST_SUITE_P(
    EveryAction, LogindRequest,
    ::testing::Values(CallCase{PowerAction::hibernate, {"Hibernate", false}},
                      CallCase{PowerAction::sleep, {"Suspend", false}},
                      CallCase{PowerAction::shutdown, {"PowerOff", false}},
                      CallCase{PowerAction::restart, {"Reboot", false}},
                      CallCase{PowerAction::logoff, {"TerminateSession", std::string()}},
                      CallCase{PowerAction::lock, {"LockSession", std::string()}}));

// Shared by the refused requests below and by the check case in which the inhibitors cannot be
// listed.
const BusError kDenied{"org.freedesktop.DBus.Error.AccessDenied", "Permission denied"};

struct FailureCase {
  PowerAction action;
  std::string text;
};

class LogindFailure : public ::testing::TestWithParam<FailureCase> {};

// The fake has no inhibitors here, so the text must end after the error name, without a "held off
// by" part.
TEST_P(LogindFailure, ShowsTheFixedMessageAndOrTheBusError) {
  FakeBus bus;
  bus.reply_error = kDenied;
  Status<std::string> result = execute_logind_power_action(bus, GetParam().action);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().text);
}

// Only hibernate and sleep put a fixed sentence before the bus error; the other four actions show
// the message and the error name alone.
INSTANTIATE_TEST_SUITE_P(
    EveryAction, LogindFailure,
    ::testing::Values(FailureCase{PowerAction::hibernate,
                                  "Failed to hibernate system: Permission denied "
                                  "(org.freedesktop.DBus.Error.AccessDenied)"},
                      FailureCase{PowerAction::sleep,
                                  "Failed to put system to sleep: Permission denied "
                                  "(org.freedesktop.DBus.Error.AccessDenied)"},
                      FailureCase{PowerAction::shutdown,
                                  "Permission denied (org.freedesktop.DBus.Error.AccessDenied)"},
                      FailureCase{PowerAction::restart,
                                  "Permission denied (org.freedesktop.DBus.Error.AccessDenied)"},
                      FailureCase{PowerAction::logoff,
                                  "Permission denied (org.freedesktop.DBus.Error.AccessDenied)"},
                      FailureCase{PowerAction::lock,
                                  "Permission denied (org.freedesktop.DBus.Error.AccessDenied)"}));

// Without a bus no request is made, whichever the action, and the text says
// what could not be reached and why.
TEST(LogindFailure, UnreachableBusShowsSystemMessageAndErrno) {
  for (PowerAction action : kAllPowerActions) {
    // A new bus for each action keeps the calls of one from hiding or adding to those of the next.
    FakeBus bus;
    bus.connect_errno = ENOENT;
    Status<std::string> result = execute_logind_power_action(bus, action);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "Could not connect to the system bus: No such file or directory (errno 2)");
    EXPECT_TRUE(bus.calls.empty());
  }
}

// Given as the reply to GetSession, this is a definite answer, so lock and logoff are refused
// because of it. Other errors of the same question only lead to a warning, as the NoAnswer case
// shows.
const BusError kNoSessionError{"org.freedesktop.login1.NoSessionForPID",
                               "Caller does not belong to any known session"};
// Ends the refusals for "no" and "challenge", where permission is what is lacking. The "na"
// refusals end differently, since no permission helps when the system lacks the feature.
const std::string kAllow = "run Nocto as root, or allow it with a polkit rule (see the README)";

// One state of logind and what the check must make of it. An empty refusal means that the action
// may go ahead, possibly with warnings; unreached is expected only where the bus or its answer
// could not be had.
struct CheckCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  PowerAction action;
  // Sets up the fake before the check runs; whatever it leaves alone keeps its default, such as
  // the answer "yes".
  std::function<void(FakeBus&)> logind;
  bool root;
  bool force;
  std::string refusal;
  std::vector<std::string> warnings;
  std::optional<std::string> unreached;
};

class LogindCheck : public ::testing::TestWithParam<CheckCase> {};

// What the check finds against logind's answers: the refusal line, or the
// warnings, exactly as printed (without "Warning: "). It only asks: no
// request that acts is ever made.
TEST_P(LogindCheck, FindsWhatStandsInTheWay) {
  const CheckCase& c = GetParam();
  FakeBus bus;
  c.logind(bus);
  // The last member of the plan says that the action waits, and is the same for all cases.
  const Preflight found = check_logind_power_action(bus, {c.action, c.force, true}, c.root);
  EXPECT_EQ(found.refusal.value_or(""), c.refusal);
  EXPECT_EQ(found.warnings, c.warnings);
  // Holds the bare reason, which the warning repeats after "Could not check in advance that the
  // action can run: ".
  EXPECT_EQ(found.unreached, c.unreached);
  for (const LogindCall& call : bus.calls) {
    // rfind with position 0 can match only at the start, so this accepts names beginning with
    // "Can" without searching the rest.
    EXPECT_TRUE(call.method.rfind("Can", 0) == 0 || call.method == "GetSession" ||
                call.method == "ListInhibitors")
        << call.method;
  }
}

const auto kAnswers = [](std::string answer) {
  // The answer is captured by value because the returned function runs later, when the parameter
  // no longer exists.
  return [answer](FakeBus& bus) { bus.answer = answer; };
};
// Leaves the answer at "yes", so the inhibitor is the only obstacle. Its kind, "shutdown", holds
// off a restart as well as a shutdown, but not sleep.
const auto kHeld = [](FakeBus& bus) {
  bus.inhibitors = {{"shutdown", "Updater", "Installing updates", "block", 0, 1}};
};

// Known negative answers refuse, while an unknown answer or a block inhibitor only warns, because
// the request might still succeed when its time comes. Root gets no inhibitor warning, and --force
// changes only the warning's wording. When the inhibitors cannot be listed, the check stays
// silent: "yes" was already answered, so neither a warning nor unreached is expected.
INSTANTIATE_TEST_SUITE_P(
    Answers, LogindCheck,
    ::testing::Values(
        CheckCase{
            "HibernateYes", PowerAction::hibernate, kAnswers("yes"), false, false, "", {}, {}},
        CheckCase{"HibernateNa",
                  PowerAction::hibernate,
                  kAnswers("na"),
                  false,
                  false,
                  "Cannot hibernate: this system does not offer it (CanHibernate answers \"na\"); "
                  "set up hibernation (swap space as large as memory, and the resume device), or "
                  "choose another action",
                  {},
                  {}},
        CheckCase{"SleepNo",
                  PowerAction::sleep,
                  kAnswers("no"),
                  false,
                  false,
                  "Cannot put the system to sleep: logind does not allow this user to (CanSuspend "
                  "answers \"no\"); " +
                      kAllow,
                  {},
                  {}},
        CheckCase{"SleepNa",
                  PowerAction::sleep,
                  kAnswers("na"),
                  false,
                  false,
                  "Cannot put the system to sleep: this system does not offer it (CanSuspend "
                  "answers \"na\"); choose another action",
                  {},
                  {}},
        CheckCase{"ShutdownChallenge",
                  PowerAction::shutdown,
                  kAnswers("challenge"),
                  false,
                  false,
                  "Cannot shut down: logind would ask for a password, and Nocto never asks for one "
                  "(CanPowerOff answers \"challenge\"); " +
                      kAllow,
                  {},
                  {}},
        CheckCase{"RestartNo",
                  PowerAction::restart,
                  kAnswers("no"),
                  false,
                  false,
                  "Cannot restart: logind does not allow this user to (CanReboot answers "
                  "\"no\"); " +
                      kAllow,
                  {},
                  {}},
        CheckCase{"UnknownAnswer",
                  PowerAction::shutdown,
                  kAnswers("maybe\n"),
                  false,
                  false,
                  "",
                  {"logind's answer is not \"yes\" (CanPowerOff answers \"maybe\\012\"): the "
                   "shutdown may be refused"},
                  {}},
        CheckCase{"BlockInhibitor",
                  PowerAction::restart,
                  kHeld,
                  false,
                  false,
                  "",
                  {"Other programs hold off the restart: Updater (\"Installing updates\"); it "
                   "fails unless they let go by then"},
                  {}},
        CheckCase{"BlockInhibitorWithForce",
                  PowerAction::shutdown,
                  kHeld,
                  false,
                  true,
                  "",
                  {"Other programs hold off the shutdown: Updater (\"Installing updates\"); it "
                   "fails unless they let go by then (--force cannot override them: only root or "
                   "polkit's ignore-inhibit can)"},
                  {}},
        CheckCase{"RootOverridesInhibitors", PowerAction::shutdown, kHeld, true, false, "", {}, {}},
        CheckCase{"InhibitorOfAnotherKind", PowerAction::sleep, kHeld, false, false, "", {}, {}},
        CheckCase{"LockInASession",
                  PowerAction::lock,
                  kAnswers("/org/freedesktop/login1/session/_32"),
                  false,
                  false,
                  "",
                  {},
                  {}},
        CheckCase{"LockOutsideASession",
                  PowerAction::lock,
                  [](FakeBus& bus) { bus.answer_error = kNoSessionError; },
                  false,
                  false,
                  "Cannot lock the session: Nocto is not running in a login session (as from "
                  "cron, a service or systemd-run); start it from within the session, in its "
                  "terminal or desktop",
                  {},
                  {}},
        CheckCase{"LogoffOutsideASession",
                  PowerAction::logoff,
                  [](FakeBus& bus) { bus.answer_error = kNoSessionError; },
                  false,
                  false,
                  "Cannot log off: Nocto is not running in a login session (as from cron, a "
                  "service or systemd-run); start it from within the session, in its terminal or "
                  "desktop",
                  {},
                  {}},
        CheckCase{"NoBus",
                  PowerAction::hibernate,
                  [](FakeBus& bus) { bus.connect_errno = ENOENT; },
                  false,
                  false,
                  "",
                  {"Could not check in advance that the action can run: Could not connect to the "
                   "system bus: No such file or directory (errno 2)"},
                  "Could not connect to the system bus: No such file or directory (errno 2)"},
        CheckCase{"NoAnswer",
                  PowerAction::lock,
                  [](FakeBus& bus) {
                    // The connection works here but the question goes unanswered, which says
                    // nothing about the session. The check must therefore warn and fill unreached
                    // instead of claiming that there is no login session.
                    bus.answer_error = BusError{
                        "", "No reply from the system bus: Connection timed out (errno 110)"};
                  },
                  false,
                  false,
                  "",
                  {"Could not check in advance that the action can run: No reply from the system "
                   "bus: Connection timed out (errno 110)"},
                  "No reply from the system bus: Connection timed out (errno 110)"},
        CheckCase{"InhibitorsUnreadable",
                  PowerAction::shutdown,
                  [](FakeBus& bus) { bus.list_error = kDenied; },
                  false,
                  false,
                  "",
                  {},
                  {}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nocto
