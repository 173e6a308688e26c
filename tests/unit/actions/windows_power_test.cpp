#include "actions/windows_power.hpp"

#include "win32_fakes.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

using testing::FakePowerApi;
using Log = std::vector<std::string>;

const std::string kOpenToken[] = {"GetCurrentProcess()", "OpenProcessToken(0xFFFF, 0x28)"};
// After a successful AdjustTokenPrivileges, GetLastError tells whether the
// privilege was assigned.
const std::string kEnablePrivilege[] = {
    "LookupPrivilegeValueW(null, \"SeShutdownPrivilege\")",
    "AdjustTokenPrivileges(0x7A, 0, {count 1, luid 0x2:0x13, attributes 0x2}, 0, null, null)",
    "GetLastError()"};
const std::string kCloseToken = "CloseHandle(0x7A)";

Log calls(std::initializer_list<std::string> middle, bool privilege) {
  Log log(std::begin(kOpenToken), std::end(kOpenToken));
  if (privilege) {
    log.insert(log.end(), std::begin(kEnablePrivilege), std::end(kEnablePrivilege));
  }
  log.insert(log.end(), middle);
  log.push_back(kCloseToken);
  return log;
}

const std::string kCapabilities = "GetPwrCapabilities()";
const std::string kShutdown =
    "InitiateShutdownW(null, null, 0, 0x8, 0x80000000)";  // SHUTDOWN_POWEROFF, planned
const std::string kRestart =
    "InitiateShutdownW(null, null, 0, 0x4, 0x80000000)";  // SHUTDOWN_RESTART, planned
const std::string kLogoff = "ExitWindowsEx(0x10, 0x0)";   // EWX_LOGOFF | EWX_FORCEIFHUNG

// The machines: every combination of Modern Standby (AoAc) and the sleep
// states S1 to S3. One that has AoAc and none of S1 to S3 is Modern Standby
// only.
struct Machine {
  bool aoac;
  bool s1;
  bool s2;
  bool s3;

  void set_up(FakePowerApi& api) const {
    api.aoac = aoac;
    api.system_s1 = s1;
    api.system_s2 = s2;
    api.system_s3 = s3;
  }
  bool modern_standby_only() const { return aoac && !s1 && !s2 && !s3; }
  std::string name() const {
    return std::string(aoac ? "AoAc" : "no AoAc") + (s1 ? " S1" : "") + (s2 ? " S2" : "") +
           (s3 ? " S3" : "");
  }
};

std::vector<Machine> every_machine() {
  std::vector<Machine> machines;
  for (unsigned bits = 0; bits < 16; ++bits) {
    machines.push_back({(bits & 8) != 0, (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
  }
  return machines;
}

// One action: the calls, which depend neither on the machine's power states
// (but for sleep on a machine with Modern Standby only) nor on whether the
// process belongs to the interactive user, and what the machine then does
// for the interactive user and for anyone else.
struct ActionCase {
  const char* name;
  PowerAction action;
  Log expected;
  const char* effect_interactive;
  const char* effect_not_interactive;
  // On a machine with Modern Standby only, when that differs: the calls
  // and the error.
  std::optional<Log> modern_standby_only;
  std::string error;
};

class PowerActionCalls : public ::testing::TestWithParam<ActionCase> {};

// The token is opened for every action; shutdown, restart, hibernate and
// sleep enable the shutdown privilege, logoff and lock do not; shutdown and
// restart are planned (SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER |
// SHTDN_REASON_FLAG_PLANNED), have no grace period and force nobody (neither
// SHUTDOWN_FORCE_OTHERS nor SHUTDOWN_FORCE_SELF); logoff ends hung
// applications only; sleep first asks which sleep states the machine has;
// the token is closed at the end. A task that is not the interactive user's
// still shuts down and restarts.
TEST_P(PowerActionCalls, MakesExactlyTheseCalls) {
  const ActionCase& c = GetParam();
  for (const Machine& machine : every_machine()) {
    for (const bool interactive : {true, false}) {
      SCOPED_TRACE(machine.name() + (interactive ? ", interactive" : ", not interactive"));
      FakePowerApi api;
      api.interactive = interactive;
      machine.set_up(api);
      const bool refused = machine.modern_standby_only() && c.modern_standby_only;
      Status<std::string> result = execute_windows_power_action(api, c.action, false);
      if (!refused) {
        EXPECT_TRUE(result.ok());
      } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
      }
      EXPECT_EQ(api.log, refused ? *c.modern_standby_only : c.expected);
      const char* effect = refused       ? nullptr
                           : interactive ? c.effect_interactive
                                         : c.effect_not_interactive;
      EXPECT_EQ(api.effects, effect == nullptr ? Log{} : Log{effect});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryAction, PowerActionCalls,
    ::testing::Values(
        ActionCase{"Hibernate", PowerAction::hibernate, calls({"SetSuspendState(1, 1, 0)"}, true),
                   "hibernate", "hibernate", std::nullopt, ""},
        // Modern Standby only: refused before the token, the privilege or the
        // request.
        ActionCase{"Sleep", PowerAction::sleep,
                   [] {
                     Log log = calls({"SetSuspendState(0, 1, 0)"}, true);
                     log.insert(log.begin(), kCapabilities);
                     return log;
                   }(),
                   "sleep", "sleep", Log{kCapabilities},
                   "This machine has no sleep state that Nocto can enter (Modern Standby only)"},
        ActionCase{"Shutdown", PowerAction::shutdown, calls({kShutdown}, true), "power off",
                   "power off", std::nullopt, ""},
        ActionCase{"Restart", PowerAction::restart, calls({kRestart}, true), "restart", "restart",
                   std::nullopt, ""},
        ActionCase{"Logoff", PowerAction::logoff, calls({kLogoff}, false), "log off", nullptr,
                   std::nullopt, ""},
        ActionCase{"Lock", PowerAction::lock, calls({"LockWorkStation()"}, false), "lock", "lock",
                   std::nullopt, ""}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// The plan goes with a shutdown or a restart as its message, which Windows
// keeps in event 1074; the other actions take no message.
TEST(ShutdownMessage, NamesNoctoAndThePlan) {
  for (const PowerAction action : {PowerAction::shutdown, PowerAction::restart}) {
    FakePowerApi api;
    ASSERT_TRUE(
        execute_windows_power_action(api, action, false, "Nocto: shutdown at 14:30:00").ok());
    const std::string flags = action == PowerAction::shutdown ? "0x8" : "0x4";
    EXPECT_EQ(api.log, calls({"InitiateShutdownW(null, \"Nocto: shutdown at 14:30:00\", 0, " +
                              flags + ", 0x80000000)"},
                             true));
  }
  FakePowerApi api;
  ASSERT_TRUE(execute_windows_power_action(api, PowerAction::logoff, false, "Nocto: logoff").ok());
  EXPECT_EQ(api.log, calls({kLogoff}, false));
}

// Capabilities that cannot be read do not stop a sleep: it is requested as
// before, and fails with its own message if it must.
TEST(SleepCapabilities, UnreadableCapabilitiesStillRequestSleep) {
  FakePowerApi api;
  api.fail.insert("GetPwrCapabilities");
  api.system_s3 = false;
  api.aoac = true;
  Status<std::string> result = execute_windows_power_action(api, PowerAction::sleep, false);
  EXPECT_TRUE(result.ok());
  Log expected = calls({"SetSuspendState(0, 1, 0)"}, true);
  expected.insert(expected.begin(), kCapabilities);
  EXPECT_EQ(api.log, expected);
}

struct FailureCase {
  const char* name;
  PowerAction action;
  const char* failing_call;
  std::uint32_t last_error;
  std::string expected_text;
  Log expected_calls;
};

// What a failure reads like: the message of the code is looked up right after
// the failing call, nothing after it is attempted, and the token is still
// closed.
const std::string kLookup5 = "FormatMessageW(0x1300, null, 0x80070005, 0, 0, null)";

class PowerActionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PowerActionFailure, ReportsTheFailingCall) {
  const FailureCase& c = GetParam();
  FakePowerApi api;
  api.fail.insert(c.failing_call);
  api.last_error = c.last_error;
  api.shutdown_error = c.last_error;
  api.messages[0x80070005] = u"Access is denied.\r\n";
  api.messages[0x80070522] = u"A required privilege is not held by the client.\r\n";

  Status<std::string> result = execute_windows_power_action(api, c.action, false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), c.expected_text);
  EXPECT_EQ(api.log, c.expected_calls);
  EXPECT_TRUE(api.allocated.empty()) << "the message buffer is released";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PowerActionFailure,
    ::testing::Values(
        // Even lock, which does not use the token, fails when it cannot be
        // opened, and nothing is closed that was not opened.
        FailureCase{"TokenForLock",
                    PowerAction::lock,
                    "OpenProcessToken",
                    5,
                    "Access is denied. (0x80070005)",
                    {"GetCurrentProcess()", "OpenProcessToken(0xFFFF, 0x28)", "GetLastError()",
                     kLookup5, "LocalFree()"}},
        FailureCase{"PrivilegeLookup",
                    PowerAction::shutdown,
                    "LookupPrivilegeValueW",
                    5,
                    "Access is denied. (0x80070005)",
                    {kOpenToken[0], kOpenToken[1], kEnablePrivilege[0], "GetLastError()", kLookup5,
                     "LocalFree()", kCloseToken}},
        FailureCase{"PrivilegeAdjustment",
                    PowerAction::restart,
                    "AdjustTokenPrivileges",
                    5,
                    "Access is denied. (0x80070005)",
                    {kOpenToken[0], kOpenToken[1], kEnablePrivilege[0], kEnablePrivilege[1],
                     "GetLastError()", kLookup5, "LocalFree()", kCloseToken}},
        // ERROR_PRIVILEGE_NOT_HELD: the privilege was not assigned after all.
        // InitiateShutdownW returns its error; GetLastError is not read.
        FailureCase{"ShutdownRequest", PowerAction::shutdown, "InitiateShutdownW", 1314,
                    "A required privilege is not held by the client. (0x80070522)",
                    calls({kShutdown, "FormatMessageW(0x1300, null, 0x80070522, 0, 0, null)",
                           "LocalFree()"},
                          true)},
        // ERROR_SHUTDOWN_USERS_LOGGED_ON: someone else is logged on, and is
        // not logged off by force.
        FailureCase{
            "RestartWithOtherUsers", PowerAction::restart, "InitiateShutdownW", 1191, "0x800704A7",
            calls({kRestart, "FormatMessageW(0x1300, null, 0x800704A7, 0, 0, null)"}, true)},
        // A failure whose GetLastError is 0 is still a failure, with code 0;
        // the system has no message for it here, so the code stands alone.
        FailureCase{
            "LogoffWithoutErrorCode", PowerAction::logoff, "ExitWindowsEx", 0, "0x00000000",
            calls({kLogoff, "GetLastError()", "FormatMessageW(0x1300, null, 0x0, 0, 0, null)"},
                  false)},
        FailureCase{"Lock", PowerAction::lock, "LockWorkStation", 5,
                    "Access is denied. (0x80070005)",
                    calls({"LockWorkStation()", "GetLastError()", kLookup5, "LocalFree()"}, false)},
        // The suspend actions report their fixed message, followed by the
        // system's reason for the refusal.
        FailureCase{
            "Hibernate", PowerAction::hibernate, "SetSuspendState", 5,
            "Failed to hibernate system: Access is denied. (0x80070005)",
            calls({"SetSuspendState(1, 1, 0)", "GetLastError()", kLookup5, "LocalFree()"}, true)},
        FailureCase{"Sleep", PowerAction::sleep, "SetSuspendState", 5,
                    "Failed to put system to sleep: Access is denied. (0x80070005)",
                    [] {
                      Log log = calls(
                          {"SetSuspendState(0, 1, 0)", "GetLastError()", kLookup5, "LocalFree()"},
                          true);
                      log.insert(log.begin(), kCapabilities);
                      return log;
                    }()}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct SuspendCase {
  const char* name;
  PowerAction action;
  const char* failing_call;
  Log expected_calls;
};

class SuspendWithoutPrivilege : public ::testing::TestWithParam<SuspendCase> {};

// Suspending worked without the privilege before it was asked for, so a
// privilege that cannot be enabled does not stop the request, and its error is
// not even read.
TEST_P(SuspendWithoutPrivilege, StillMakesTheRequest) {
  const SuspendCase& c = GetParam();
  FakePowerApi api;
  api.fail.insert(c.failing_call);
  api.last_error = 5;
  Status<std::string> result = execute_windows_power_action(api, c.action, false);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(api.log, c.expected_calls);
}

INSTANTIATE_TEST_SUITE_P(
    Suspend, SuspendWithoutPrivilege,
    ::testing::Values(SuspendCase{"HibernateLookupFails",
                                  PowerAction::hibernate,
                                  "LookupPrivilegeValueW",
                                  {kOpenToken[0], kOpenToken[1], kEnablePrivilege[0],
                                   "SetSuspendState(1, 1, 0)", kCloseToken}},
                      SuspendCase{"SleepAdjustmentFails",
                                  PowerAction::sleep,
                                  "AdjustTokenPrivileges",
                                  {kCapabilities, kOpenToken[0], kOpenToken[1], kEnablePrivilege[0],
                                   kEnablePrivilege[1], "SetSuspendState(0, 1, 0)", kCloseToken}}),
    [](const ::testing::TestParamInfo<SuspendCase>& info) { return std::string(info.param.name); });

// A suspend that fails after the privilege could not be enabled reports the
// suspend's own reason, not the privilege's.
TEST(SuspendWithoutPrivilegeFailure, GivesTheRequestsReason) {
  FakePowerApi api;
  api.fail.insert("AdjustTokenPrivileges");
  api.fail.insert("SetSuspendState");
  api.last_error = 50;  // ERROR_NOT_SUPPORTED
  api.messages[0x80070032] = u"The request is not supported.\r\n";
  Status<std::string> result = execute_windows_power_action(api, PowerAction::hibernate, false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Failed to hibernate system: The request is not supported. (0x80070032)");
}

// A token without the shutdown right: AdjustTokenPrivileges succeeds and
// assigns nothing, which only GetLastError tells (ERROR_NOT_ALL_ASSIGNED).
// Shutdown and restart stop there with that reason rather than ask Windows
// for what it will refuse; the suspend actions make their request anyway, as
// they do when the privilege cannot be enabled at all.
struct PartialPrivilegeCase {
  const char* name;
  PowerAction action;
  Log expected_calls;
  std::string error;
  const char* effect;
};

class PartialPrivilege : public ::testing::TestWithParam<PartialPrivilegeCase> {};

const std::string kNotAllAssigned =
    "Not all privileges or groups referenced are assigned to the caller. (0x80070514)";
const std::string kLookup1300 = "FormatMessageW(0x1300, null, 0x80070514, 0, 0, null)";

TEST_P(PartialPrivilege, IsNotTakenAsTheRight) {
  const PartialPrivilegeCase& c = GetParam();
  FakePowerApi api;
  api.shutdown_right = false;
  api.messages[0x80070514] =
      u"Not all privileges or groups referenced are assigned to the caller.\r\n";
  Status<std::string> result = execute_windows_power_action(api, c.action, false);
  if (c.error.empty()) {
    EXPECT_TRUE(result.ok()) << result.error();
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(api.log, c.expected_calls);
  EXPECT_EQ(api.effects, c.effect == nullptr ? Log{} : Log{c.effect});
  EXPECT_TRUE(api.allocated.empty()) << "the message buffer is released";
}

INSTANTIATE_TEST_SUITE_P(
    NotAllAssigned, PartialPrivilege,
    ::testing::Values(
        PartialPrivilegeCase{"Shutdown", PowerAction::shutdown,
                             calls({"GetLastError()", kLookup1300, "LocalFree()"}, true),
                             kNotAllAssigned, nullptr},
        PartialPrivilegeCase{"Restart", PowerAction::restart,
                             calls({"GetLastError()", kLookup1300, "LocalFree()"}, true),
                             kNotAllAssigned, nullptr},
        PartialPrivilegeCase{"Hibernate", PowerAction::hibernate,
                             calls({"SetSuspendState(1, 1, 0)"}, true), "", "hibernate"},
        PartialPrivilegeCase{"Sleep", PowerAction::sleep,
                             [] {
                               Log log = calls({"SetSuspendState(0, 1, 0)"}, true);
                               log.insert(log.begin(), kCapabilities);
                               return log;
                             }(),
                             "", "sleep"},
        PartialPrivilegeCase{"Lock", PowerAction::lock, calls({"LockWorkStation()"}, false), "",
                             "lock"}),
    [](const ::testing::TestParamInfo<PartialPrivilegeCase>& info) {
      return std::string(info.param.name);
    });

struct ForceCase {
  const char* name;
  PowerAction action;
  std::string request;
};

class ForcedAction : public ::testing::TestWithParam<ForceCase> {};

// --force: shutdown and restart close this session's applications and sign
// other users out (SHUTDOWN_FORCE_SELF | SHUTDOWN_FORCE_OTHERS), logoff ends
// every application (EWX_FORCE, which supersedes EWX_FORCEIFHUNG); the
// others are as without it.
TEST_P(ForcedAction, AddsTheForcingFlags) {
  const ForceCase& c = GetParam();
  FakePowerApi api;
  ASSERT_TRUE(execute_windows_power_action(api, c.action, true).ok());
  const auto request = std::find(api.log.begin(), api.log.end(), c.request);
  EXPECT_NE(request, api.log.end()) << ::testing::PrintToString(api.log);
}

INSTANTIATE_TEST_SUITE_P(
    Force, ForcedAction,
    ::testing::Values(ForceCase{"Shutdown", PowerAction::shutdown,
                                "InitiateShutdownW(null, null, 0, 0xB, 0x80000000)"},
                      ForceCase{"Restart", PowerAction::restart,
                                "InitiateShutdownW(null, null, 0, 0x7, 0x80000000)"},
                      ForceCase{"Logoff", PowerAction::logoff, "ExitWindowsEx(0x4, 0x0)"},
                      ForceCase{"Hibernate", PowerAction::hibernate, "SetSuspendState(1, 1, 0)"},
                      ForceCase{"Lock", PowerAction::lock, "LockWorkStation()"}),
    [](const ::testing::TestParamInfo<ForceCase>& info) { return std::string(info.param.name); });

struct PreflightCase {
  const char* name;
  ActionPlan plan;
  std::function<void(FakePowerApi&)> machine;
  // The refusal line, or empty when the action can run.
  std::string refusal;
  std::vector<std::string> warnings;
};

class WindowsPreflight : public ::testing::TestWithParam<PreflightCase> {};

// What the check finds, on a machine as each case sets it up: the refusal
// line, or the warnings, exactly as printed (without "Warning: "). The check
// never asks for anything that changes the machine.
TEST_P(WindowsPreflight, FindsWhatStandsInTheWay) {
  const PreflightCase& c = GetParam();
  FakePowerApi api;
  api.messages[0x80070005] = u"Access is denied.\r\n";
  c.machine(api);
  const Preflight found = check_windows_power_action(api, c.plan);
  EXPECT_EQ(found.refusal.value_or(""), c.refusal);
  EXPECT_EQ(found.warnings, c.warnings);
  EXPECT_TRUE(api.effects.empty());
  for (const std::string& call : api.log) {
    EXPECT_EQ(call.find("AdjustTokenPrivileges"), std::string::npos) << call;
  }
  EXPECT_TRUE(api.allocated.empty()) << "the message buffer is released";
}

const auto kAsIs = [](FakePowerApi&) {};
constexpr ActionPlan plan(PowerAction action, bool force = false, bool waits = true) {
  return {action, force, waits};
}
const std::string kNoRight =
    ": this account does not have the right to shut down the system (SeShutdownPrivilege); run "
    "Nocto as an account that has it (\"Shut down the system\" in the local security policy)";
const std::string kSessionZero =
    ": Nocto runs in session 0 (a service, or a task run whether the user is logged on or not), "
    "which has no user's desktop; run the task as the user, only when they are logged on";
const std::string kOthers =
    "), and Windows refuses while they are; add --force to sign them out without asking them, or "
    "wait until they have signed out";
const std::string kBattery =
    "This machine uses Modern Standby and runs on battery: Windows may put it into standby during "
    "the countdown, and the action would then come late or not at all; keep it on AC power";
const std::string kCannotCheck =
    "Could not check in advance that the action can run: Access is denied. (0x80070005)";

INSTANTIATE_TEST_SUITE_P(
    Machines, WindowsPreflight,
    ::testing::Values(
        PreflightCase{"EveryActionReady", plan(PowerAction::hibernate), kAsIs, "", {}},
        PreflightCase{"NoS4",
                      plan(PowerAction::hibernate),
                      [](FakePowerApi& api) { api.system_s4 = false; },
                      "Cannot hibernate: this machine has no hibernation state (S4); choose sleep "
                      "or shutdown instead",
                      {}},
        PreflightCase{"HibernationTurnedOff",
                      plan(PowerAction::hibernate),
                      [](FakePowerApi& api) { api.hiber_file_present = false; },
                      "Cannot hibernate: hibernation is turned off; turn it on with \"powercfg "
                      "/hibernate on\" as an administrator",
                      {}},
        PreflightCase{"ModernStandbyOnly",
                      plan(PowerAction::sleep),
                      [](FakePowerApi& api) {
                        api.system_s3 = false;
                        api.aoac = true;
                      },
                      "Cannot put the system to sleep: This machine has no sleep state that Nocto "
                      "can enter (Modern Standby only); choose hibernate or shutdown instead",
                      {}},
        PreflightCase{"NoSleepState",
                      plan(PowerAction::sleep),
                      [](FakePowerApi& api) {
                        api.system_s3 = false;
                        api.aoac = false;
                      },
                      "Cannot put the system to sleep: this machine has no sleep state (S1 to "
                      "S3); choose hibernate or shutdown instead",
                      {}},
        PreflightCase{"SleepInS1",
                      plan(PowerAction::sleep),
                      [](FakePowerApi& api) {
                        api.system_s3 = false;
                        api.system_s1 = true;
                        api.aoac = false;
                      },
                      "",
                      {}},
        PreflightCase{"ShutdownWithoutTheRight",
                      plan(PowerAction::shutdown),
                      [](FakePowerApi& api) { api.shutdown_right = false; },
                      "Cannot shut down" + kNoRight,
                      {}},
        PreflightCase{"HibernateWithoutTheRight",
                      plan(PowerAction::hibernate),
                      [](FakePowerApi& api) { api.shutdown_right = false; },
                      "Cannot hibernate" + kNoRight,
                      {}},
        PreflightCase{"LockNeedsNoRight",
                      plan(PowerAction::lock),
                      [](FakePowerApi& api) { api.shutdown_right = false; },
                      "",
                      {}},
        PreflightCase{"LockInSessionZero",
                      plan(PowerAction::lock),
                      [](FakePowerApi& api) { api.session_id = 0; },
                      "Cannot lock the session" + kSessionZero,
                      {}},
        PreflightCase{"LogoffInSessionZero",
                      plan(PowerAction::logoff),
                      [](FakePowerApi& api) { api.session_id = 0; },
                      "Cannot log off" + kSessionZero,
                      {}},
        PreflightCase{"ShutdownWithAnotherUser",
                      plan(PowerAction::shutdown),
                      [](FakePowerApi& api) {
                        api.sessions.push_back({2, 4, u"bob"});
                      },
                      "Cannot shut down: other users are signed in (bob" + kOthers,
                      {}},
        PreflightCase{"RestartFromSessionZeroWithTheUserSignedIn",
                      plan(PowerAction::restart),
                      [](FakePowerApi& api) { api.session_id = 0; },
                      "Cannot restart: other users are signed in (ada" + kOthers,
                      {}},
        PreflightCase{"ForcedRestartWithAnotherUser",
                      plan(PowerAction::restart, true),
                      [](FakePowerApi& api) {
                        api.sessions.push_back({2, 0, u"bob"});
                      },
                      "",
                      {}},
        PreflightCase{"ModernStandbyOnBattery",
                      plan(PowerAction::lock),
                      [](FakePowerApi& api) {
                        api.system_s3 = false;
                        api.aoac = true;
                        api.ac_line = 0;
                      },
                      "",
                      {kBattery}},
        PreflightCase{"ModernStandbyOnMains",
                      plan(PowerAction::lock),
                      [](FakePowerApi& api) {
                        api.system_s3 = false;
                        api.aoac = true;
                      },
                      "",
                      {}},
        PreflightCase{"ModernStandbyOnBatteryAtOnce",
                      plan(PowerAction::lock, false, false),
                      [](FakePowerApi& api) {
                        api.system_s3 = false;
                        api.aoac = true;
                        api.ac_line = 0;
                      },
                      "",
                      {}},
        PreflightCase{"S3MachineOnBattery",
                      plan(PowerAction::sleep),
                      [](FakePowerApi& api) { api.ac_line = 0; },
                      "",
                      {}},
        PreflightCase{"CapabilitiesUnreadable",
                      plan(PowerAction::hibernate),
                      [](FakePowerApi& api) {
                        api.fail.insert("GetPwrCapabilities");
                        api.last_error = 5;
                      },
                      "",
                      {kCannotCheck}},
        PreflightCase{"SessionsUnreadable",
                      plan(PowerAction::shutdown),
                      [](FakePowerApi& api) {
                        api.fail.insert("WTSEnumerateSessionsW");
                        api.last_error = 5;
                      },
                      "",
                      {kCannotCheck}},
        PreflightCase{"PrivilegesUnreadable",
                      plan(PowerAction::sleep),
                      [](FakePowerApi& api) {
                        api.fail.insert("GetTokenInformation");
                        api.last_error = 5;
                      },
                      "",
                      {kCannotCheck}}),
    [](const ::testing::TestParamInfo<PreflightCase>& info) {
      return std::string(info.param.name);
    });

// What the check finds of sleep on every machine, which the request then
// bears out: wherever the check lets sleep go ahead, the request is made;
// where it refuses for Modern Standby only, so does the action. A machine
// with Modern Standby warns of a countdown on battery whatever sleep states
// it also has, and only such a machine does.
struct SleepStateCase {
  Machine machine;
  // The refusal's cause and fix, or empty when sleep can go ahead.
  std::string refusal;
};

class SleepStates : public ::testing::TestWithParam<SleepStateCase> {};

const std::string kStandbyOnly =
    "Cannot put the system to sleep: This machine has no sleep state that Nocto can enter (Modern "
    "Standby only); choose hibernate or shutdown instead";
const std::string kNoState =
    "Cannot put the system to sleep: this machine has no sleep state (S1 to S3); choose hibernate "
    "or shutdown instead";

TEST_P(SleepStates, TheCheckAndTheRequestAgree) {
  const SleepStateCase& c = GetParam();
  FakePowerApi checked;
  c.machine.set_up(checked);
  const Preflight found = check_windows_power_action(checked, plan(PowerAction::sleep));
  EXPECT_EQ(found.refusal.value_or(""), c.refusal);
  EXPECT_TRUE(found.warnings.empty());

  FakePowerApi acted;
  c.machine.set_up(acted);
  Status<std::string> result = execute_windows_power_action(acted, PowerAction::sleep, false);
  if (c.refusal == kStandbyOnly) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kNoSleepStateText);
    EXPECT_TRUE(acted.effects.empty());
  } else {
    // Where the check refuses for want of any sleep state, the request is
    // still made if asked for, and fails with its own message.
    EXPECT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(acted.effects, Log{"sleep"});
  }

  FakePowerApi on_battery;
  c.machine.set_up(on_battery);
  on_battery.ac_line = 0;
  EXPECT_EQ(check_windows_power_action(on_battery, plan(PowerAction::lock)).warnings,
            c.machine.aoac ? Log{kBattery} : Log{});
}

INSTANTIATE_TEST_SUITE_P(EveryMachine, SleepStates,
                         ::testing::Values(SleepStateCase{{false, false, false, false}, kNoState},
                                           SleepStateCase{{false, true, false, false}, ""},
                                           SleepStateCase{{false, false, true, false}, ""},
                                           SleepStateCase{{false, false, false, true}, ""},
                                           SleepStateCase{{false, true, true, false}, ""},
                                           SleepStateCase{{false, true, false, true}, ""},
                                           SleepStateCase{{false, false, true, true}, ""},
                                           SleepStateCase{{false, true, true, true}, ""},
                                           SleepStateCase{{true, false, false, false},
                                                          kStandbyOnly},
                                           SleepStateCase{{true, true, false, false}, ""},
                                           SleepStateCase{{true, false, true, false}, ""},
                                           SleepStateCase{{true, false, false, true}, ""},
                                           SleepStateCase{{true, true, true, false}, ""},
                                           SleepStateCase{{true, true, false, true}, ""},
                                           SleepStateCase{{true, false, true, true}, ""},
                                           SleepStateCase{{true, true, true, true}, ""}),
                         [](const ::testing::TestParamInfo<SleepStateCase>& info) {
                           std::string name;
                           for (const char c : info.param.machine.name()) {
                             name += c == ' ' ? '_' : c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace nocto
