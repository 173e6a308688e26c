// The countdown steered over its endpoint: what it answers, what a request
// changes, and how long it waits when nothing is drawn.

#include "console_fakes.hpp"
#include "countdown/countdown.hpp"
#include "domain/steer_protocol.hpp"
#include "fakes.hpp"
#include "process_fakes.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeConsoleApi;
using testing::FakeCountdownEndpoint;
using testing::FakeCursor;
using testing::FakeEnvironment;
using testing::FakeOutput;

EndpointRequest request_of(std::string bytes, bool trusted = true) {
  EndpointRequest request;
  request.peer = {777, "bob", trusted};
  request.bytes = std::move(bytes);
  request.complete = true;
  return request;
}

class SteeredCountdown : public ::testing::Test {
 protected:
  CountdownEnd run(const Schedule& schedule) {
    CountdownConsole console{out, err, clock, term, cursor, colour, status};
    CountdownSteering steering{endpoint, PowerAction::shutdown, true, &events};
    return run_countdown(console, schedule, true, running, nullptr, nullptr, &steering);
  }
  std::optional<SteerReply> reply(std::size_t i) const {
    if (i >= endpoint.answers.size()) {
      return std::nullopt;
    }
    return parse_steer_reply(endpoint.answers[i]);
  }

  struct Events final : SteerEvents {
    void cancelled(const Steerer& by) override { log.push_back("cancelled " + by.user); }
    void postponed(const Steerer& by, std::chrono::seconds length) override {
      log.push_back("postponed " + by.user + " " + std::to_string(length.count()));
    }
    void refused(const Steerer& by) override { log.push_back("refused " + by.user); }
    void processes_ended() override { log.push_back("processes ended"); }
    std::vector<std::string> log;
  };

  FakeOutput out;
  FakeOutput err{false};
  FakeClock clock;
  FakeConsoleApi term;
  FakeCursor cursor;
  FakeEnvironment env{{"NO_COLOR", "1"}};
  StandardErrorColour colour{env, term};
  testing::RecordingCountdownStatus status;
  std::atomic<bool> running{true};
  FakeCountdownEndpoint endpoint{clock};
  Events events;
  std::chrono::nanoseconds start{clock.now()};
};

TEST_F(SteeredCountdown, ListensForItsLengthOnlyAndWithoutALineWaitsOnceForTheEnd) {
  EXPECT_EQ(run(Schedule{600, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(endpoint.opens, 1);
  EXPECT_EQ(endpoint.max_request, kMaxSteerRequest);
  EXPECT_FALSE(endpoint.is_open);
  EXPECT_EQ(endpoint.deadlines, (std::vector<std::chrono::nanoseconds>{start + 600s}));
  EXPECT_EQ(clock.now(), start + 600s);
}

TEST_F(SteeredCountdown, OnATerminalStepsEveryHalfSecond) {
  term = FakeConsoleApi::tty(80, 24);
  EXPECT_EQ(run(Schedule{3, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(endpoint.deadlines.size(), 6u);
  EXPECT_EQ(endpoint.deadlines.front(), start + 500ms);
  EXPECT_EQ(endpoint.deadlines.back(), start + 3s);
}

TEST_F(SteeredCountdown, StatusReportsWithoutChangingAnything) {
  endpoint.queue(start + 100s, request_of("nocto/1 status\n"));
  EXPECT_EQ(run(Schedule{600, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  const std::optional<SteerReply> answered = reply(0);
  ASSERT_TRUE(answered && answered->report);
  EXPECT_EQ(answered->report->pid, 4242u);
  EXPECT_EQ(answered->report->action, PowerAction::shutdown);
  EXPECT_TRUE(answered->report->flush);
  EXPECT_EQ(answered->report->left_ms, 500'000u);
  EXPECT_EQ(answered->report->user, "alice");
  EXPECT_EQ(clock.now(), start + 600s);
  EXPECT_TRUE(events.log.empty());
}

TEST_F(SteeredCountdown, PostponeMovesTheEndAndTheTimeOfDayAndSaysSo) {
  endpoint.queue(start + 100s, request_of("nocto/1 postpone 600\n"));
  const CountdownEnd end = run(Schedule{600, ClockTime{23, 55, 0, false}, {}});
  EXPECT_EQ(end.outcome, CountdownOutcome::completed);
  // Never before the new end.
  EXPECT_EQ(clock.now(), start + 1200s);
  const std::optional<SteerReply> answered = reply(0);
  ASSERT_TRUE(answered && answered->report);
  EXPECT_EQ(answered->report->left_ms, 1'100'000u);
  EXPECT_EQ(answered->report->target, (ClockTime{0, 5, 0, false}));
  EXPECT_EQ(out.text(),
            "Press Ctrl+C to cancel...\n\n"
            "Postponed by 10 minutes by bob (pid 777): now at 00:05:00.\n");
  EXPECT_EQ(events.log, (std::vector<std::string>{"postponed bob 600"}));
}

TEST_F(SteeredCountdown, CancelEndsItAtOnceWithTheCallerNamed) {
  endpoint.queue(start + 100s, request_of("nocto/1 cancel\n"));
  EXPECT_EQ(run(Schedule{600, std::nullopt, {}}).outcome, CountdownOutcome::cancelled);
  EXPECT_EQ(clock.now(), start + 100s);
  ASSERT_TRUE(reply(0));
  EXPECT_EQ(reply(0)->answer, SteerAnswer::ok);
  EXPECT_TRUE(out.text().ends_with("\n\nOperation cancelled by bob (pid 777).\n"));
  EXPECT_EQ(events.log, (std::vector<std::string>{"cancelled bob"}));
  EXPECT_FALSE(endpoint.is_open);
}

struct RejectedCase {
  const char* name;
  EndpointRequest request;
  SteerAnswer answer;
};

class SteeredCountdownRejects : public SteeredCountdown,
                                public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(SteeredCountdownRejects, AndGoesOnAsIf) {
  endpoint.queue(start + 10s, GetParam().request);
  EXPECT_EQ(run(Schedule{60, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(clock.now(), start + 60s);
  ASSERT_TRUE(reply(0));
  EXPECT_EQ(reply(0)->answer, GetParam().answer);
  EXPECT_FALSE(reply(0)->report);
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
}

EndpointRequest cut_off() {
  EndpointRequest request = request_of(std::string(kMaxSteerRequest + 1, 'x'));
  request.complete = false;
  return request;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SteeredCountdownRejects,
    ::testing::Values(
        RejectedCase{"other_user_cancel", request_of("nocto/1 cancel\n", false),
                     SteerAnswer::refused},
        RejectedCase{"other_user_status", request_of("nocto/1 status\n", false),
                     SteerAnswer::refused},
        RejectedCase{"garbage", request_of("GET / HTTP/1.0\n"), SteerAnswer::bad_request},
        RejectedCase{"other_version", request_of("nocto/2 cancel\n"), SteerAnswer::bad_request},
        RejectedCase{"postpone_zero", request_of("nocto/1 postpone 0\n"), SteerAnswer::bad_request},
        RejectedCase{"oversized", cut_off(), SteerAnswer::bad_request}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

// A button of the notice takes the endpoint's path: the same hook is told,
// and the end says how much later it came and who called it off.
TEST_F(SteeredCountdown, TheNoticeSteersLikeTheEndpointAndEveryPostponementAddsUp) {
  status.answers = {NoticeAnswer::postpone};
  endpoint.queue(start + 100s, request_of("nocto/1 postpone 90\n"));
  endpoint.queue(start + 200s, request_of("nocto/1 cancel\n"));
  const CountdownEnd end = run(Schedule{600, std::nullopt, {}});
  EXPECT_EQ(end.outcome, CountdownOutcome::cancelled);
  EXPECT_EQ(end.postponed, 690s);
  EXPECT_EQ(end.cancelled_by, (Steerer{Steerer::Via::endpoint, 777, "bob"}));
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"postponed  600", "postponed bob 90", "cancelled bob"}));
  EXPECT_EQ(out.text(),
            "Press Ctrl+C to cancel...\n\n"
            "Postponed by 10 minutes from the desktop notice.\n"
            "Postponed by 90 seconds by bob (pid 777).\n\n\n"
            "Operation cancelled by bob (pid 777).\n");
}

TEST_F(SteeredCountdown, RefusalIsToldToTheTrail) {
  endpoint.queue(start + 10s, request_of("nocto/1 postpone 60\n", false));
  (void)run(Schedule{60, std::nullopt, {}});
  EXPECT_EQ(events.log, (std::vector<std::string>{"refused bob"}));
}

TEST_F(SteeredCountdown, CtrlCWakesALongWait) {
  endpoint.queue(start + 10s, request_of("nocto/1 status\n"), [this] {
    running = false;
    endpoint.wake();
  });
  EXPECT_EQ(run(Schedule{600, std::nullopt, {}}).outcome, CountdownOutcome::cancelled);
  EXPECT_EQ(clock.now(), start + 10s);
  // The trail hears of it as a cancel at the console.
  EXPECT_EQ(events.log, (std::vector<std::string>{"cancelled "}));
}

TEST_F(SteeredCountdown, AnEndpointThatCannotOpenIsToldAndTheCountdownGoesOn) {
  endpoint.open_error = "no folder";
  EXPECT_EQ(run(Schedule{60, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(err.text(), "Warning: Other processes cannot reach this countdown: no folder\n");
}

TEST_F(SteeredCountdown, SleepThroughTheEndOfALongWaitIsMissed) {
  endpoint.queue(start + 100s, request_of("nocto/1 status\n"), [this] { clock.suspend(900s); });
  EXPECT_EQ(run(Schedule{600, std::nullopt, {}}).outcome, CountdownOutcome::missed);
}

// The trail hears once that the awaited processes have ended, before
// anything that steers the countdown after them; not at all when Ctrl+C ends
// the wait first.
TEST_F(SteeredCountdown, TheEndOfTheWaitForProcessesIsToldOnce) {
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted);
    events.log.clear();
    running = true;
    testing::FakeProcessWatch watch;
    watch.clock = &clock;
    watch.start(42, "render");
    watch.on_wait = [&](int n) {
      if (n == 2) {
        if (interrupted) {
          running = false;
        } else {
          watch.end(42);
        }
      }
    };
    Result<HeldProcesses, AwaitRefusal> held =
        hold_awaited(watch, {ProcessRef{std::nullopt, "render"}});
    ASSERT_TRUE(held.ok());
    AwaitedWait wait{watch, held.value(), nullptr};
    endpoint.queue(clock.now() + 30s, request_of("nocto/1 postpone 60\n"));
    CountdownConsole console{out, err, clock, term, cursor, colour, status};
    CountdownSteering steering{endpoint, PowerAction::shutdown, true, &events};
    const CountdownEnd end = run_countdown(console, Schedule{60, std::nullopt, {}}, true, running,
                                           nullptr, &wait, &steering);
    EXPECT_EQ(end.outcome, interrupted ? CountdownOutcome::cancelled : CountdownOutcome::completed);
    EXPECT_EQ(events.log, interrupted
                              ? std::vector<std::string>{}
                              : (std::vector<std::string>{"processes ended", "postponed bob 60"}));
    endpoint.queued.clear();
  }
}

TEST(ClockTimeAfter, WrapsRoundTheClock) {
  EXPECT_EQ(clock_time_after(ClockTime{23, 59, 30, false}, 60), (ClockTime{0, 0, 30, false}));
  EXPECT_EQ(clock_time_after(ClockTime{14, 30, 0, false}, 86400 * 3 + 600),
            (ClockTime{14, 40, 0, false}));
  EXPECT_EQ(clock_time_after(ClockTime{23, 59, 59, true}, 1), (ClockTime{0, 0, 0, false}));
}

}  // namespace
}  // namespace nocto
