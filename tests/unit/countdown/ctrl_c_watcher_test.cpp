/*
 * Runs install_ctrl_c_watcher against a scripted platform, so no semaphore, handler or thread of
 * the system is involved. The install hands its thread body to the fake, which only stores it. A
 * test then fills the list of wait outcomes and calls the body itself, so the watcher runs to its
 * end on the test's own thread. A script must therefore finish with a failed or unexpected
 * outcome, since a wake-up makes the body wait again. Results are read from the running flag, the
 * two fake outputs and the call log.
 */
#include "countdown/ctrl_c_watcher.hpp"

#include "fakes.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

using testing::FakeOutput;

// Logs the calls; each step can be made to fail; the watcher's body is kept
// for the test to run, and its waits are scripted.
class FakeCtrlCPlatform final : public CtrlCPlatform {
 public:
  void restore_ctrl_c() override { calls.push_back("restore_ctrl_c"); }
  Status<OsError> create_semaphore() override { return step("create_semaphore", fail_create); }
  Status<OsError> register_handler() override { return step("register_handler", fail_register); }
  void close_semaphore() override { calls.push_back("close_semaphore"); }
  // Logged before the failure check, so a refused start still shows in calls; the body is then
  // dropped and watcher stays empty.
  Status<OsError> start_thread(std::string_view name, std::function<void()> body) override {
    calls.push_back("start_thread " + std::string(name));
    if (fail_thread) {
      return make_err(OsError{*fail_thread});
    }
    watcher = std::move(body);
    return Ok{};
  }
  // Needs one scripted outcome per call, as front() on an empty deque is undefined. The hook runs
  // before the outcome is returned, so it sees the state left by the previous wake-up.
  WaitOutcome wait() override {
    WaitOutcome next = waits.front();
    waits.pop_front();
    if (on_wait) {
      on_wait();
    }
    return next;
  }
  // Codes other than 5 give a text with quotes and a tab, so that the debug form has something to
  // escape.
  std::string error_message(std::int32_t code) override {
    return code == 5 ? "Access is denied." : "Message \"" + std::to_string(code) + "\"\tend";
  }
  std::string error_kind(std::int32_t code) override {
    return code == 5 ? "PermissionDenied" : "Uncategorized";
  }

  // An empty optional lets the step succeed; a value is the error code it fails with.
  std::optional<std::int32_t> fail_create;
  std::optional<std::int32_t> fail_register;
  std::optional<std::int32_t> fail_thread;
  std::vector<std::string> calls;
  std::function<void()> watcher;
  std::deque<WaitOutcome> waits;
  std::function<void()> on_wait;

 private:
  Status<OsError> step(const char* name, const std::optional<std::int32_t>& failure) {
    calls.push_back(name);
    if (failure) {
      return make_err(OsError{*failure});
    }
    return Ok{};
  }
};

class CtrlCWatcherInstall : public ::testing::Test {
 protected:
  FakeCtrlCPlatform platform;
  FakeOutput out;
  FakeOutput err;
};

TEST_F(CtrlCWatcherInstall, CreatesFlagSemaphoreHandlerAndWatcherInOrder) {
  Result<RunningFlag, CtrlCWatcherError> running = install_ctrl_c_watcher(platform, out, err);
  ASSERT_TRUE(running);
  EXPECT_TRUE(running.value()->load());
  // An inherited "ignore Ctrl+C" is undone before anything else.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"restore_ctrl_c", "create_semaphore",
                                                      "register_handler", "start_thread ctrl-c"}));
  EXPECT_TRUE(platform.watcher);
  EXPECT_EQ(out.text(), "");
}

// failing_step is 0 for the semaphore, 1 for the handler, and anything else for the thread. calls
// is the whole expected log, the failing step included.
struct FailureCase {
  const char* name;
  int failing_step;
  std::vector<std::string> calls;
};

class CtrlCWatcherInstallFailure : public CtrlCWatcherInstall,
                                   public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CtrlCWatcherInstallFailure, GivesTheDebugFormAndUndoesOnlyTheSemaphore) {
  // The three optionals have one type, so the conditional below yields the chosen member itself
  // and the assignment reaches the platform.
  const FailureCase& c = GetParam();
  (c.failing_step == 0   ? platform.fail_create
   : c.failing_step == 1 ? platform.fail_register
                         : platform.fail_thread) = 5;
  Result<RunningFlag, CtrlCWatcherError> running = install_ctrl_c_watcher(platform, out, err);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().debug_form(),
            "System(Os { code: 5, kind: PermissionDenied, message: \"Access is denied.\" })");
  // close_semaphore is expected only after a failed registration: before that there is nothing to
  // close, and after a failed thread start the semaphore stays open along with the handler.
  EXPECT_EQ(platform.calls, c.calls);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

// The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Steps, CtrlCWatcherInstallFailure,
    ::testing::Values(FailureCase{"semaphore", 0, {"restore_ctrl_c", "create_semaphore"}},
                      FailureCase{"handler",
                                  1,
                                  {"restore_ctrl_c", "create_semaphore", "register_handler",
                                   "close_semaphore"}},
                      // The handler stays registered; the run ends anyway.
                      FailureCase{"thread",
                                  2,
                                  {"restore_ctrl_c", "create_semaphore", "register_handler",
                                   "start_thread ctrl-c"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// After the kind come the error code, used with failed, and the raw wait result, used with
// unexpected.
constexpr WaitOutcome kWoken{WaitOutcome::Kind::woken, 0, 0};

TEST_F(CtrlCWatcherInstall, EveryWakeUpWritesTheMessageAndClearsTheFlag) {
  Result<RunningFlag, CtrlCWatcherError> running = install_ctrl_c_watcher(platform, out, err);
  ASSERT_TRUE(running);
  const RunningFlag flag = running.value();
  std::vector<bool> seen;
  // The flag is cleared only after the message of that wake-up is out.
  platform.on_wait = [&] { seen.push_back(flag->load()); };
  platform.waits = {kWoken, kWoken, kWoken, {WaitOutcome::Kind::failed, 6, 0}};
  platform.watcher();
  EXPECT_EQ(out.text(), std::string(kCancelledMessage) + std::string(kCancelledMessage) +
                            std::string(kCancelledMessage));
  // Pins the literal wording, which the comparison with kCancelledMessage alone would not: 2
  // newlines, 28 characters and 1 newline make 31.
  EXPECT_EQ(out.text().substr(0, 31), "\n\nOperation cancelled by user.\n");
  EXPECT_FALSE(flag->load());
  // Four waits give four samples: the first comes before any wake-up, the other three after the
  // flag was cleared.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(err.text(),
            "Fatal error in thread 'ctrl-c': Critical system error while waiting for Ctrl-C: "
            "Os { code: 6, kind: Uncategorized, message: \"Message \\\"6\\\"\\tend\" }\n");
}

// The watcher and the run driver meet at the gate: whichever comes first
// decides between a cancelled run and an action under way.
TEST_F(CtrlCWatcherInstall, TheGateDecidesBetweenCancelAndAction) {
  struct Case {
    const char* name;
    bool action_first;
    std::string told;
    bool flag;
    int woken;
    bool action_begins;
  };
  const std::string cancelled(kCancelledMessage);
  const std::string too_late(kTooLateMessage);
  for (const Case& c : {Case{"Ctrl+C first", false, cancelled + cancelled, false, 2, false},
                        Case{"action first", true, too_late + too_late, true, 0, true}}) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by both rounds, so the output is emptied and the gate made anew;
    // installing again replaces the stored body.
    out.clear();
    auto gate = std::make_shared<ActionGate>();
    int woken = 0;
    Result<RunningFlag, CtrlCWatcherError> running = install_ctrl_c_watcher(
        platform, out, err, [&woken] { ++woken; }, gate);
    ASSERT_TRUE(running);
    // The short circuit keeps begin_action from being called here in the Ctrl+C round, where the
    // watcher must reach the gate first.
    const bool begun_first = c.action_first && gate->begin_action();
    platform.waits = {kWoken, kWoken, {WaitOutcome::Kind::unexpected, 0, 1}};
    platform.watcher();
    EXPECT_EQ(out.text(), c.told);
    EXPECT_EQ(running.value()->load(), c.flag);
    EXPECT_EQ(woken, c.woken);
    // In the Ctrl+C round this is the first begin_action call, and it must be refused. The action
    // round uses the answer stored before the watcher ran.
    EXPECT_EQ(c.action_first ? begun_first : gate->begin_action(), c.action_begins);
    EXPECT_EQ(kTooLateMessage, "\n\nToo late to cancel: the action is under way.\n");
  }
}

TEST_F(CtrlCWatcherInstall, UnexpectedWaitResultEndsTheWatcherWithoutCancelling) {
  Result<RunningFlag, CtrlCWatcherError> running = install_ctrl_c_watcher(platform, out, err);
  ASSERT_TRUE(running);
  platform.waits = {{WaitOutcome::Kind::unexpected, 0, 0x102}};
  platform.watcher();
  EXPECT_TRUE(running.value()->load());
  EXPECT_EQ(out.text(), "");
  EXPECT_NE(err.text().find("Critical system error while waiting for Ctrl-C"), std::string::npos);
  // The value is printed in hexadecimal without a prefix, 0x102 as 102, and its quotes arrive
  // escaped because the text sits inside a debug form.
  EXPECT_NE(err.text().find("WaitForSingleObject(), unexpected return value \\\"102\\\""),
            std::string::npos);
}

TEST(DebugLiteral, EscapesLikeAStringLiteral) {
  EXPECT_EQ(debug_string_literal("Access is denied."), "\"Access is denied.\"");
  EXPECT_EQ(debug_string_literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(debug_string_literal("l1\r\nl2\t"), "\"l1\\r\\nl2\\t\"");
  // The explicit length 3 is needed because the leading NUL would otherwise end the string at
  // once. NUL has a short escape; the other control characters are written in unpadded
  // hexadecimal.
  EXPECT_EQ(debug_string_literal(std::string("\0\x01\x7f", 3)), "\"\\0\\u{1}\\u{7f}\"");
  EXPECT_EQ(debug_string_literal("Zugriff verweigert \u00e9"), "\"Zugriff verweigert \u00e9\"");
  EXPECT_EQ(debug_string_literal("it's"), "\"it's\"");
}

}  // namespace
}  // namespace nocto
