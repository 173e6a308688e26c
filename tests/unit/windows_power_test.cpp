#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/windows_power.hpp"
#include "win32_fakes.hpp"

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

struct ActionCase {
  PowerAction action;
  Log expected;
};

class PowerActionCalls : public ::testing::TestWithParam<ActionCase> {};

// The token is opened for every action; shutdown, restart, hibernate and
// sleep enable the shutdown privilege, logoff and lock do not; shutdown and
// restart are announced as planned (SHTDN_REASON_MAJOR_OTHER |
// SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED); each action makes
// its one request with exact arguments; the token is closed at the end.
TEST_P(PowerActionCalls, MakesExactlyTheseCalls) {
  FakePowerApi api;
  Status<std::string> result = execute_windows_power_action(api, GetParam().action);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(api.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryAction, PowerActionCalls,
    ::testing::Values(
        ActionCase{PowerAction::hibernate, calls({"SetSuspendState(1, 1, 0)"}, true)},
        ActionCase{PowerAction::sleep, calls({"SetSuspendState(0, 1, 0)"}, true)},
        ActionCase{PowerAction::shutdown, calls({"ExitWindowsEx(9, 0x80000000)"}, true)},
        ActionCase{PowerAction::restart, calls({"ExitWindowsEx(2, 0x80000000)"}, true)},
        ActionCase{PowerAction::logoff, calls({"ExitWindowsEx(0, 0x0)"}, false)},
        ActionCase{PowerAction::lock, calls({"LockWorkStation()"}, false)}));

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
        FailureCase{"ShutdownRequest", PowerAction::shutdown, "ExitWindowsEx", 1314,
                    "A required privilege is not held by the client. (0x80070522)",
                    calls({"ExitWindowsEx(9, 0x80000000)", "GetLastError()",
                           "FormatMessageW(0x1300, null, 0x80070522, 0, 0, null)", "LocalFree()"},
                          true)},
        // A failure whose GetLastError is 0 is still a failure, with code 0;
        // the system has no message for it here, so the code stands alone.
        FailureCase{"LogoffWithoutErrorCode", PowerAction::logoff, "ExitWindowsEx", 0, "0x00000000",
                    calls({"ExitWindowsEx(0, 0x0)", "GetLastError()",
                           "FormatMessageW(0x1300, null, 0x0, 0, 0, null)"},
                          false)},
        FailureCase{"Lock", PowerAction::lock, "LockWorkStation", 5,
                    "Access is denied. (0x80070005)",
                    calls({"LockWorkStation()", "GetLastError()", kLookup5, "LocalFree()"}, false)},
        // The suspend actions report their fixed message; the error code is
        // not read for them.
        FailureCase{"Hibernate", PowerAction::hibernate, "SetSuspendState", 5,
                    "Failed to hibernate system", calls({"SetSuspendState(1, 1, 0)"}, true)},
        FailureCase{"Sleep", PowerAction::sleep, "SetSuspendState", 5,
                    "Failed to put system to sleep", calls({"SetSuspendState(0, 1, 0)"}, true)}),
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
                                  {kOpenToken[0], kOpenToken[1], kEnablePrivilege[0],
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
