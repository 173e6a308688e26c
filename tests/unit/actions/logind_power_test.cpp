#include "actions/logind_power.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

class FakeBus final : public LogindBus {
 public:
  Status<int> connect() override {
    connected = true;
    if (connect_errno != 0) {
      return make_err(connect_errno);
    }
    return Ok{};
  }
  Status<BusError> call(const LogindCall& c) override {
    calls.push_back(c);
    if (reply_error) {
      return make_err(*reply_error);
    }
    return Ok{};
  }

  int connect_errno = 0;
  std::optional<BusError> reply_error;
  bool connected = false;
  std::vector<LogindCall> calls;
};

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
  EXPECT_EQ(bus.calls, std::vector<LogindCall>{GetParam().call});
}

INSTANTIATE_TEST_SUITE_P(
    EveryAction, LogindRequest,
    ::testing::Values(CallCase{PowerAction::hibernate, {"Hibernate", false}},
                      CallCase{PowerAction::sleep, {"Suspend", false}},
                      CallCase{PowerAction::shutdown, {"PowerOff", false}},
                      CallCase{PowerAction::restart, {"Reboot", false}},
                      CallCase{PowerAction::logoff, {"TerminateSession", std::string()}},
                      CallCase{PowerAction::lock, {"LockSession", std::string()}}));

const BusError kDenied{"org.freedesktop.DBus.Error.AccessDenied", "Permission denied"};

struct FailureCase {
  PowerAction action;
  std::string text;
};

class LogindFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LogindFailure, ShowsTheFixedMessageAndOrTheBusError) {
  FakeBus bus;
  bus.reply_error = kDenied;
  Status<std::string> result = execute_logind_power_action(bus, GetParam().action);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().text);
}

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
    FakeBus bus;
    bus.connect_errno = ENOENT;
    Status<std::string> result = execute_logind_power_action(bus, action);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "Could not connect to the system bus: No such file or directory (errno 2)");
    EXPECT_TRUE(bus.calls.empty());
  }
}

}  // namespace
}  // namespace nocto
