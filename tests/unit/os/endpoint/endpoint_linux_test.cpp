// The countdown's one wait on Linux, with awaited processes among what it
// watches: a real child held by pidfd, without opening the endpoint (no
// socket is made).

#include "os/endpoint/endpoint.hpp"

#include "os/process/process_watch.hpp"
#include "os/time/monotonic_clock.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nocto {
namespace {

using namespace std::chrono_literals;

// A child that sleeps until the test ends it, held by the process watch.
class HeldChild {
 public:
  HeldChild() {
    // Systems differ in where sleep lives, so the first path is used only if it can be executed.
    const char* program = ::access("/usr/bin/sleep", X_OK) == 0 ? "/usr/bin/sleep" : "/bin/sleep";
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("1000"), nullptr};
    if (posix_spawn(&pid_, program, nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return;
    }
    // If the hold fails, held_ stays null while the child runs on; the tests assert held() before
    // they use it, and the destructor still ends the child.
    Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held =
        system_process_watch().hold_id(static_cast<std::uint64_t>(pid_));
    if (held) {
      held_ = std::move(held).value();
    }
  }
  ~HeldChild() { end(); }
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;

  HeldProcess* held() const { return held_.get(); }
  // Kills and reaps, so that no zombie is left. Clearing pid_ makes a second call, such as the
  // destructor's, do nothing rather than signal an id the system may have given to another
  // process.
  void end() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<HeldProcess> held_;
};

class LinuxWait : public ::testing::Test {
 protected:
  CountdownEndpoint& endpoint = system_countdown_endpoint();
  MonotonicClock& clock = system_monotonic_clock();
  EndpointRequest request;
  // Starts with an index that no test awaits, so a wait that left the list alone would be noticed.
  std::vector<std::size_t> ended{99};
};

TEST_F(LinuxWait, AnAwaitedProcessThatEndsEndsAWaitWithNoDeadline) {
  HeldChild first;
  HeldChild second;
  ASSERT_TRUE(first.held() && second.held());
  std::vector<HeldProcess*> awaited{first.held(), second.held()};
  // The child has ended and been reaped before the wait begins, so the wait must notice an end
  // that is already past, not just one that happens during it.
  second.end();
  Result<WaitEnd, std::string> woke = endpoint.wait_until(kNoDeadline, request, awaited, ended);
  ASSERT_TRUE(woke.ok()) << woke.error();
  EXPECT_EQ(woke.value(), WaitEnd::process_ended);
  // Indexes count positions in awaited: second stands at 1, and first, still running, is not
  // reported.
  EXPECT_EQ(ended, (std::vector<std::size_t>{1}));
}

TEST_F(LinuxWait, WhileTheProcessesRunTheDeadlineAndTheWakeEndIt) {
  HeldChild child;
  ASSERT_TRUE(child.held());
  std::vector<HeldProcess*> awaited{child.held()};
  const std::chrono::nanoseconds deadline = clock.now() + 20ms;
  Result<WaitEnd, std::string> due = endpoint.wait_until(deadline, request, awaited, ended);
  ASSERT_TRUE(due.ok()) << due.error();
  EXPECT_EQ(due.value(), WaitEnd::due);
  EXPECT_TRUE(ended.empty());
  EXPECT_GE(clock.now(), deadline);

  // The wake comes before the wait and must be kept for it; with no deadline and a running child,
  // nothing else here would end it.
  endpoint.wake();
  Result<WaitEnd, std::string> woken = endpoint.wait_until(kNoDeadline, request, awaited, ended);
  ASSERT_TRUE(woken.ok()) << woken.error();
  EXPECT_EQ(woken.value(), WaitEnd::woken);
  EXPECT_TRUE(ended.empty());
}

// With none awaited, a wait with no deadline still ends on a wake.
TEST_F(LinuxWait, NothingAwaitedIsThePlainWait) {
  endpoint.wake();
  Result<WaitEnd, std::string> woken = endpoint.wait_until(kNoDeadline, request, {}, ended);
  ASSERT_TRUE(woken.ok()) << woken.error();
  EXPECT_EQ(woken.value(), WaitEnd::woken);
}

}  // namespace
}  // namespace nocto
