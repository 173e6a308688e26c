#include "actions/windows_power.hpp"

#include "win32_fakes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

using testing::FakePowerApi;
using Log = std::vector<std::string>;

const std::string kOpenToken[] = {"GetCurrentProcess()", "OpenProcessToken(0xFFFF, 0x28)"};
const std::string kEnablePrivilege[] = {
    "LookupPrivilegeValueW(null, \"SeShutdownPrivilege\")",
    "AdjustTokenPrivileges(0x7A, 0, {count 1, luid 0x2:0x13, attributes 0x2}, 0, null, null)"};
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

// One action on a machine with or without S3: the calls, which do not depend
// on whether the process belongs to the interactive user, and what the
// machine then does for the interactive user and for anyone else.
struct ActionCase {
  const char* name;
  PowerAction action;
  bool system_s3;
  Log expected;
  const char* effect_interactive;
  const char* effect_not_interactive;
  std::string error;
};

class PowerActionCalls : public ::testing::TestWithParam<ActionCase> {};

// The token is opened for every action; shutdown, restart, hibernate and
// sleep enable the shutdown privilege, logoff and lock do not; shutdown and
// restart are planned (SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER |
// SHTDN_REASON_FLAG_PLANNED), have no grace period and force nobody (neither
// SHUTDOWN_FORCE_OTHERS nor SHUTDOWN_FORCE_SELF); logoff ends hung
// applications only; sleep first asks whether the machine has S3; the token
// is closed at the end. A task that is not the interactive user's still
// shuts down and restarts.
TEST_P(PowerActionCalls, MakesExactlyTheseCalls) {
  const ActionCase& c = GetParam();
  for (const bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "interactive" : "not interactive");
    FakePowerApi api;
    api.interactive = interactive;
    api.system_s3 = c.system_s3;
    Status<std::string> result = execute_windows_power_action(api, c.action);
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(api.log, c.expected);
    const char* effect = interactive ? c.effect_interactive : c.effect_not_interactive;
    EXPECT_EQ(api.effects, effect == nullptr ? Log{} : Log{effect});
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryAction, PowerActionCalls,
    ::testing::Values(
        ActionCase{"Hibernate", PowerAction::hibernate, true,
                   calls({"SetSuspendState(1, 1, 0)"}, true), "hibernate", "hibernate", ""},
        ActionCase{"HibernateWithoutS3", PowerAction::hibernate, false,
                   calls({"SetSuspendState(1, 1, 0)"}, true), "hibernate", "hibernate", ""},
        ActionCase{"Sleep", PowerAction::sleep, true,
                   [] {
                     Log log = calls({"SetSuspendState(0, 1, 0)"}, true);
                     log.insert(log.begin(), kCapabilities);
                     return log;
                   }(),
                   "sleep", "sleep", ""},
        // Modern Standby only: refused before the token, the privilege or the
        // request.
        ActionCase{"SleepWithoutS3",
                   PowerAction::sleep,
                   false,
                   {kCapabilities},
                   nullptr,
                   nullptr,
                   "This machine has no sleep state that Nocto can enter (Modern Standby only)"},
        ActionCase{"Shutdown", PowerAction::shutdown, true, calls({kShutdown}, true), "power off",
                   "power off", ""},
        ActionCase{"ShutdownWithoutS3", PowerAction::shutdown, false, calls({kShutdown}, true),
                   "power off", "power off", ""},
        ActionCase{"Restart", PowerAction::restart, true, calls({kRestart}, true), "restart",
                   "restart", ""},
        ActionCase{"RestartWithoutS3", PowerAction::restart, false, calls({kRestart}, true),
                   "restart", "restart", ""},
        ActionCase{"Logoff", PowerAction::logoff, true, calls({kLogoff}, false), "log off", nullptr,
                   ""},
        ActionCase{"LogoffWithoutS3", PowerAction::logoff, false, calls({kLogoff}, false),
                   "log off", nullptr, ""},
        ActionCase{"Lock", PowerAction::lock, true, calls({"LockWorkStation()"}, false), "lock",
                   "lock", ""},
        ActionCase{"LockWithoutS3", PowerAction::lock, false, calls({"LockWorkStation()"}, false),
                   "lock", "lock", ""}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// The plan goes with a shutdown or a restart as its message, which Windows
// keeps in event 1074; the other actions take no message.
TEST(ShutdownMessage, NamesNoctoAndThePlan) {
  for (const PowerAction action : {PowerAction::shutdown, PowerAction::restart}) {
    FakePowerApi api;
    ASSERT_TRUE(execute_windows_power_action(api, action, "Nocto: shutdown at 14:30:00").ok());
    const std::string flags = action == PowerAction::shutdown ? "0x8" : "0x4";
    EXPECT_EQ(api.log, calls({"InitiateShutdownW(null, \"Nocto: shutdown at 14:30:00\", 0, " +
                              flags + ", 0x80000000)"},
                             true));
  }
  FakePowerApi api;
  ASSERT_TRUE(execute_windows_power_action(api, PowerAction::logoff, "Nocto: logoff").ok());
  EXPECT_EQ(api.log, calls({kLogoff}, false));
}

// Capabilities that cannot be read do not stop a sleep: it is requested as
// before, and fails with its own message if it must.
TEST(SleepCapabilities, UnreadableCapabilitiesStillRequestSleep) {
  FakePowerApi api;
  api.fail.insert("GetPwrCapabilities");
  api.system_s3 = false;
  Status<std::string> result = execute_windows_power_action(api, PowerAction::sleep);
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

  Status<std::string> result = execute_windows_power_action(api, c.action);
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
        // The suspend actions report their fixed message; the error code is
        // not read for them.
        FailureCase{"Hibernate", PowerAction::hibernate, "SetSuspendState", 5,
                    "Failed to hibernate system", calls({"SetSuspendState(1, 1, 0)"}, true)},
        FailureCase{"Sleep", PowerAction::sleep, "SetSuspendState", 5,
                    "Failed to put system to sleep",
                    [] {
                      Log log = calls({"SetSuspendState(0, 1, 0)"}, true);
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
  Status<std::string> result = execute_windows_power_action(api, c.action);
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

// A suspend that fails after the privilege could not be enabled still reports
// only its fixed message.
TEST(SuspendWithoutPrivilegeFailure, KeepsTheFixedMessage) {
  FakePowerApi api;
  api.fail.insert("AdjustTokenPrivileges");
  api.fail.insert("SetSuspendState");
  Status<std::string> result = execute_windows_power_action(api, PowerAction::hibernate);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to hibernate system");
}

}  // namespace
}  // namespace nocto
