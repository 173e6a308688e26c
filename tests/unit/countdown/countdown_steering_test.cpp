// The countdown steered over its endpoint: what it answers, what a request
// changes, and how long it waits when nothing is drawn; in both phases, while
// it waits for processes and once its time runs.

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

// Builds a request as the fake endpoint hands it over, with its bytes whole and sent by bob, pid
// 777. The trust of a caller lies in the peer and not in the bytes, so a test can send the same
// text from a trusted or an untrusted one.
EndpointRequest request_of(std::string bytes, bool trusted = true) {
  EndpointRequest request;
  request.peer = {777, "bob", trusted};
  request.bytes = std::move(bytes);
  request.complete = true;
  return request;
}

// Holds one set of fakes for each test. Time moves only as the fakes move it, so the tests compare
// exact instants counted from start.
class SteeredCountdown : public ::testing::Test {
 protected:
  // Console and steering are built anew here from the fixture's members, so a test must set term,
  // status and endpoint before it calls this. The shutdown and the true given to the steering are
  // what the status test reads back as action and flush.
  CountdownEnd run(const Schedule& schedule) {
    CountdownConsole console{out, err, clock, term, cursor, colour, status};
    CountdownSteering steering{endpoint, PowerAction::shutdown, true, &events};
    return run_countdown(console, schedule, true, running, nullptr, nullptr, &steering);
  }
  // Gives nothing when the countdown answered fewer than i + 1 requests, so a test must assert the
  // result before it reads through it; the assertion then fails instead of the access.
  std::optional<SteerReply> reply(std::size_t i) const {
    if (i >= endpoint.answers.size()) {
      return std::nullopt;
    }
    return parse_steer_reply(endpoint.answers[i]);
  }

  // Keeps all kinds of event in one list, so the tests check their order as well as their content.
  // A steerer without a user name leaves its place empty: a cancel at the console is logged as
  // "cancelled " with the space at its end.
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
  // Stays marked as no terminal even in the tests that draw a line; those change term alone.
  FakeOutput err{false};
  FakeClock clock;
  // By default no handle is a terminal, so no line is drawn and the countdown has no reason to
  // wake before its end. Tests that want the half-second steps put a tty here before the run.
  FakeConsoleApi term;
  FakeCursor cursor;
  // Keeps colour sequences out of the text that the tests compare. It must stay declared before
  // colour, as members are initialised in the order of their declaration.
  FakeEnvironment env{{"NO_COLOR", "1"}};
  StandardErrorColour colour{env, term};
  testing::RecordingCountdownStatus status;
  // Clearing this stands for Ctrl+C. It does not end a wait by itself, so the tests that clear it
  // also wake the endpoint.
  std::atomic<bool> running{true};
  FakeCountdownEndpoint endpoint{clock};
  Events events;
  // Read after clock is built and before the test's body runs; every expected instant is an offset
  // from it.
  std::chrono::nanoseconds start{clock.now()};
};

TEST_F(SteeredCountdown, ListensForItsLengthOnlyAndWithoutALineWaitsOnceForTheEnd) {
  EXPECT_EQ(run(Schedule{600, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(endpoint.opens, 1);
  EXPECT_EQ(endpoint.max_request, kMaxSteerRequest);
  EXPECT_FALSE(endpoint.is_open);
  // A single deadline proves that nothing woke the countdown on the way: with steps of half a
  // second there would be 1200 of them.
  EXPECT_EQ(endpoint.deadlines, (std::vector<std::chrono::nanoseconds>{start + 600s}));
  EXPECT_EQ(clock.now(), start + 600s);
}

// Three seconds in steps of 500 ms make six waits, due at 0.5, 1.0 and so on to 3.0 s, the last of
// them at the end itself.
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
  // The report names the process and user of the countdown, not the 777 and bob who asked.
  EXPECT_EQ(answered->report->pid, 4242u);
  EXPECT_EQ(answered->report->action, PowerAction::shutdown);
  EXPECT_TRUE(answered->report->flush);
  // 600 s less the 100 s that have run. Reading it leaves the end where it was, and the events
  // hear nothing of a status request.
  EXPECT_EQ(answered->report->left_ms, 500'000u);
  EXPECT_EQ(answered->report->user, "alice");
  EXPECT_EQ(clock.now(), start + 600s);
  EXPECT_TRUE(events.log.empty());
}

TEST_F(SteeredCountdown, PostponeMovesTheEndAndTheTimeOfDayAndSaysSo) {
  endpoint.queue(start + 100s, request_of("nocto/1 postpone 600\n"));
  // The clock time has no exact wait beside it, so the end is counted from the 600 s and the
  // target is what is shown. Ten minutes more take it over midnight, from 23:55:00 to 00:05:00.
  const CountdownEnd end = run(Schedule{600, ClockTime{23, 55, 0, false}, {}});
  EXPECT_EQ(end.outcome, CountdownOutcome::completed);
  // Never before the new end.
  EXPECT_EQ(clock.now(), start + 1200s);
  const std::optional<SteerReply> answered = reply(0);
  ASSERT_TRUE(answered && answered->report);
  // The answer is made after the change: 1200 s in all less the 100 s gone.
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
  // Only the end of the text is compared; the two line breaks set the message apart from what
  // stands above it.
  EXPECT_TRUE(out.text().ends_with("\n\nOperation cancelled by bob (pid 777).\n"));
  EXPECT_EQ(events.log, (std::vector<std::string>{"cancelled bob"}));
  EXPECT_FALSE(endpoint.is_open);
}

// One request that must be turned down, with the answer its sender gets.
struct RejectedCase {
  const char* name;
  EndpointRequest request;
  SteerAnswer answer;
};

class SteeredCountdownRejects : public SteeredCountdown,
                                public ::testing::WithParamInterface<RejectedCase> {};

// The request comes at 10 s, yet the end stays at 60 s and nothing is printed about it. No report
// goes with the answer either, so a caller who is refused a status does not learn the time left.
TEST_P(SteeredCountdownRejects, AndGoesOnAsIf) {
  endpoint.queue(start + 10s, GetParam().request);
  EXPECT_EQ(run(Schedule{60, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(clock.now(), start + 60s);
  ASSERT_TRUE(reply(0));
  EXPECT_EQ(reply(0)->answer, GetParam().answer);
  EXPECT_FALSE(reply(0)->report);
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
}

// One byte over the limit and marked as incomplete, as a request that was cut off while it was
// read.
EndpointRequest cut_off() {
  EndpointRequest request = request_of(std::string(kMaxSteerRequest + 1, 'x'));
  request.complete = false;
  return request;
}

// The first two are well formed and fail on the caller alone, so they are refused. The others come
// from a trusted caller and fail on their content, so they are bad requests; a postponement by 0
// counts among these. The names become test names and must be unique, of letters, digits and
// underscores.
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
  // Taken before the first request arrives at 100 s, so this postponement comes first in the log
  // and in the text.
  status.answers = {NoticeAnswer::postpone};
  endpoint.queue(start + 100s, request_of("nocto/1 postpone 90\n"));
  endpoint.queue(start + 200s, request_of("nocto/1 cancel\n"));
  const CountdownEnd end = run(Schedule{600, std::nullopt, {}});
  EXPECT_EQ(end.outcome, CountdownOutcome::cancelled);
  // Both sources add to one sum, 600 s from the notice and 90 s from the request, and the later
  // cancel does not take it back.
  EXPECT_EQ(end.postponed, 690s);
  EXPECT_EQ(end.cancelled_by, (Steerer{Steerer::Via::endpoint, 777, "bob"}));
  // The two spaces in the first entry are the empty user name of the notice.
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"postponed  600", "postponed bob 90", "cancelled bob"}));
  // 600 s are written as 10 minutes, while 90 s are no whole number of minutes and stay in
  // seconds. A postponement without a target names no time of day.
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
  // The flag is cleared before the wake, so the countdown finds it cleared when it looks. Without
  // the wake it would wait on to the end at 600 s.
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
  // The whole text is compared, so this warning is the only one and is written once.
  EXPECT_EQ(err.text(), "Warning: Other processes cannot reach this countdown: no folder\n");
}

TEST_F(SteeredCountdown, SleepThroughTheEndOfALongWaitIsMissed) {
  // The request breaks the long wait at 100 s and the machine then sleeps for 900 s, which takes
  // the clock to 1000 s, past the end at 600 s. The sleep must still be noticed although the wait
  // was broken by a request and not by its deadline.
  endpoint.queue(start + 100s, request_of("nocto/1 status\n"), [this] { clock.suspend(900s); });
  EXPECT_EQ(run(Schedule{600, std::nullopt, {}}).outcome, CountdownOutcome::missed);
}

// --- while the countdown waits for processes --------------------------------

class SteeredWhileWaiting : public SteeredCountdown {
 protected:
  // Two processes share a name, so one reference by name holds both. The endpoint does the waiting
  // for requests and processes together, and asks the watch through has_ended which of them are
  // gone.
  SteeredWhileWaiting() {
    watch.start(42, "render");
    watch.start(43, "render");
    endpoint.has_ended = [this](const HeldProcess& p) { return watch.has_ended(p); };
  }
  // Holds the processes first and keeps them in the fixture, so they outlive the run and a test
  // can let them go itself. The wait gets no wake signal of its own, since a wake reaches it
  // through the endpoint.
  CountdownEnd run_after(const Schedule& schedule) {
    Result<HeldProcesses, AwaitRefusal> result =
        hold_awaited(watch, {ProcessRef{std::nullopt, "render"}});
    // An EXPECT because the fatal ASSERT forms need a function that returns void.
    EXPECT_TRUE(result.ok());
    held = std::move(result).value();
    CountdownConsole console{out, err, clock, term, cursor, colour, status};
    CountdownSteering steering{endpoint, PowerAction::shutdown, false, &events};
    AwaitedWait wait{watch, held, nullptr};
    return run_countdown(console, schedule, true, running, nullptr, &wait, &steering);
  }
  // Both processes end as the wait numbered n begins.
  void end_both_at_wait(int n) {
    endpoint.on_wait = [this, n](int wait) {
      if (wait == n) {
        watch.end(42);
        watch.end(43);
        ended_at = clock.now();
      }
    };
  }
  // A clock time whose instant comes after from the start.
  Schedule clock_time(std::chrono::seconds after) const {
    Schedule schedule{static_cast<std::uint64_t>(after.count()), ClockTime{14, 30, 0, false}, {}};
    schedule.wall_clock_wait = WallClockWait{after, start};
    return schedule;
  }

  testing::FakeProcessWatch watch;
  HeldProcesses held;
  std::chrono::nanoseconds ended_at{0};
};

// Nothing to draw: one wait with no deadline on the processes, the
// requests and Ctrl+C, answered while the processes run.
TEST_F(SteeredWhileWaiting, StatusSaysWhatItWaitsForAndTheTimeThatWillRun) {
  // The first wait ends with this request and the second with the processes, both at 100 s. Only
  // then do the 300 s run, to 400 s, in a third wait that watches no process.
  endpoint.queue(start + 100s, request_of("nocto/1 status\n"));
  end_both_at_wait(2);
  EXPECT_EQ(run_after(Schedule{300, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(endpoint.deadlines,
            (std::vector<std::chrono::nanoseconds>{kNoDeadline, kNoDeadline, start + 400s}));
  EXPECT_EQ(endpoint.watched, (std::vector<std::size_t>{2, 2, 0}));
  // The endpoint does all the waiting; a wait on the watch itself would leave requests unanswered.
  EXPECT_EQ(watch.waits, 0);
  const std::optional<SteerReply> answered = reply(0);
  ASSERT_TRUE(answered && answered->report);
  // The full 300 s, as none of them run while the processes do.
  EXPECT_EQ(answered->report->left_ms, 300'000u);
  EXPECT_FALSE(answered->report->target);
  EXPECT_EQ(answered->report->awaited_count, 2u);
  EXPECT_EQ(answered->report->awaited,
            (std::vector<ReportedProcess>{{42, "render"}, {43, "render"}}));
  EXPECT_EQ(clock.now(), start + 400s);
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n");
}

TEST_F(SteeredWhileWaiting, OnceTheTimeRunsStatusNamesNoProcess) {
  // The processes end before the clock has moved, so the time runs from start and 290 s are left
  // at 10 s.
  end_both_at_wait(1);
  endpoint.queue(start + 10s, request_of("nocto/1 status\n"));
  EXPECT_EQ(run_after(Schedule{300, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  const std::optional<SteerReply> answered = reply(0);
  ASSERT_TRUE(answered && answered->report);
  EXPECT_TRUE(answered->report->awaited.empty());
  EXPECT_EQ(answered->report->awaited_count, 0u);
  EXPECT_EQ(answered->report->left_ms, 290'000u);
}

TEST_F(SteeredWhileWaiting, PostponeLengthensTheMinutesThatFollow) {
  endpoint.queue(start + 100s, request_of("nocto/1 postpone 600\n"));
  end_both_at_wait(2);
  EXPECT_EQ(run_after(Schedule{300, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  // Never before the longer time has run from the end of the processes.
  EXPECT_EQ(ended_at, start + 100s);
  // The 300 s and the 600 s added make 900 s, counted from the end of the processes at 100 s and
  // not from the request or the start.
  EXPECT_EQ(clock.now(), ended_at + 900s);
  EXPECT_EQ(status.total, 900s);
  ASSERT_TRUE(reply(0) && reply(0)->report);
  EXPECT_EQ(reply(0)->report->left_ms, 900'000u);
  EXPECT_EQ(reply(0)->report->awaited_count, 2u);
  EXPECT_EQ(out.text(),
            "Press Ctrl+C to cancel...\n\n"
            "Postponed by 10 minutes by bob (pid 777).\n");
  EXPECT_EQ(events.log, (std::vector<std::string>{"postponed bob 600", "processes ended"}));
  // The last value is false because the postponement came before the time began to run.
  EXPECT_EQ(
      status.postponed,
      (std::vector<testing::RecordingCountdownStatus::Postponed>{{600s, std::nullopt, false}}));
}

// A clock time's instant moves later, from where it was while it is still
// ahead, from now on once it has passed: never earlier, and never due the
// moment the processes end.
struct ClockTimeCase {
  const char* name;
  std::chrono::seconds instant;
  std::chrono::seconds asked_at;
  std::chrono::seconds new_instant;
  ClockTime new_target;
  std::uint64_t left_ms;
};

class SteeredClockTimeWhileWaiting : public SteeredWhileWaiting,
                                     public ::testing::WithParamInterface<ClockTimeCase> {};

// The reply, the printed line and the status must all give the same new target, and the countdown
// must end at the instant that belongs to it.
TEST_P(SteeredClockTimeWhileWaiting, PostponeMovesTheInstantLater) {
  const ClockTimeCase& c = GetParam();
  endpoint.queue(start + c.asked_at, request_of("nocto/1 postpone 600\n"));
  end_both_at_wait(2);
  EXPECT_EQ(run_after(clock_time(c.instant)).outcome, CountdownOutcome::completed);
  EXPECT_EQ(clock.now(), start + c.new_instant);
  ASSERT_TRUE(reply(0) && reply(0)->report);
  EXPECT_EQ(reply(0)->report->left_ms, c.left_ms);
  EXPECT_EQ(reply(0)->report->target, c.new_target);
  EXPECT_EQ(out.text(),
            "Press Ctrl+C to cancel...\n\nPostponed by 10 minutes by bob (pid 777): now at " +
                format_clock_time(c.new_target) + ".\n");
  ASSERT_EQ(status.postponed.size(), 1u);
  EXPECT_EQ(status.postponed[0].target, c.new_target);
  EXPECT_FALSE(status.postponed[0].begun);
}

// Still ahead: 1000 + 600 = 1600 s, with 1500 s left at 100 s. Just reached: 100 + 600 = 700 s.
// Passed: the instant was 50 s, so the 600 s count from the request at 100 s and give 700 s, which
// is 650 s after 14:30:00 and so 14:40:50.
INSTANTIATE_TEST_SUITE_P(
    Table, SteeredClockTimeWhileWaiting,
    ::testing::Values(
        ClockTimeCase{"still_ahead", 1000s, 100s, 1600s, ClockTime{14, 40, 0, false}, 1'500'000},
        ClockTimeCase{"just_reached", 100s, 100s, 700s, ClockTime{14, 40, 0, false}, 600'000},
        ClockTimeCase{"passed", 50s, 100s, 700s, ClockTime{14, 40, 50, false}, 600'000}),
    [](const ::testing::TestParamInfo<ClockTimeCase>& info) { return info.param.name; });

TEST_F(SteeredWhileWaiting, CancelEndsTheWaitWithNoCountdown) {
  endpoint.queue(start + 100s, request_of("nocto/1 cancel\n"));
  EXPECT_EQ(run_after(Schedule{300, std::nullopt, {}}).outcome, CountdownOutcome::cancelled);
  EXPECT_EQ(clock.now(), start + 100s);
  ASSERT_TRUE(reply(0));
  EXPECT_EQ(reply(0)->answer, SteerAnswer::ok);
  EXPECT_EQ(out.text(), "Press Ctrl+C to cancel...\n\n\n\nOperation cancelled by bob (pid 777).\n");
  EXPECT_EQ(events.log, (std::vector<std::string>{"cancelled bob"}));
  // The status is ended although it never began, as it had already been told of the wait.
  EXPECT_EQ(status.begins, 0);
  EXPECT_EQ(status.ends, 1);
  EXPECT_FALSE(endpoint.is_open);
  // The processes are let go however the wait ends.
  held.clear();
  EXPECT_EQ(watch.released, (std::vector<std::uint64_t>{42, 43}));
}

TEST_F(SteeredWhileWaiting, CtrlCWakesTheWaitAndIsToldAsACancelAtTheConsole) {
  // The request ends the first wait, so this wakes the second one, which has no deadline and would
  // otherwise go on while the processes run.
  endpoint.on_wait = [this](int n) {
    if (n == 2) {
      running = false;
      endpoint.wake();
    }
  };
  endpoint.queue(start + 100s, request_of("nocto/1 status\n"));
  EXPECT_EQ(run_after(Schedule{300, std::nullopt, {}}).outcome, CountdownOutcome::cancelled);
  // No third wait follows: the flag is looked at before the countdown waits again.
  EXPECT_EQ(endpoint.waits, 2);
  EXPECT_EQ(status.begins, 0);
  EXPECT_EQ(events.log, (std::vector<std::string>{"cancelled "}));
}

TEST_F(SteeredWhileWaiting, ARefusedRequestChangesNothing) {
  endpoint.queue(start + 100s, request_of("nocto/1 cancel\n", false));
  end_both_at_wait(2);
  EXPECT_EQ(run_after(Schedule{300, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  ASSERT_TRUE(reply(0));
  EXPECT_EQ(reply(0)->answer, SteerAnswer::refused);
  // The 300 s run from the end of the processes at 100 s, just as they would without the request.
  EXPECT_EQ(clock.now(), start + 400s);
  EXPECT_EQ(events.log, (std::vector<std::string>{"refused bob", "processes ended"}));
}

// With a line, the wait still wakes at every step to redraw it, and the
// line that follows counts the time a postponement lengthened.
TEST_F(SteeredWhileWaiting, OnATerminalStepsEveryHalfSecondAndTheLineFollowsAPostponement) {
  term = FakeConsoleApi::tty(80, 24);
  endpoint.queue(start + 1200ms, request_of("nocto/1 postpone 60\n"));
  // The first three waits end at 0.5, 1.0 and 1.2 s, the fourth at 1.5 s, so the fifth begins
  // there and the processes end at 1.5 s.
  end_both_at_wait(5);
  EXPECT_EQ(run_after(Schedule{60, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  // Guards the indexes up to 4 used below.
  ASSERT_GE(endpoint.deadlines.size(), 5u);
  EXPECT_EQ(endpoint.deadlines[0], start + 500ms);
  EXPECT_EQ(endpoint.deadlines[1], start + 1000ms);
  EXPECT_EQ(endpoint.deadlines[2], start + 1500ms);
  // The request at 1.2 s, answered within the step, and the wait goes on to
  // the same step's end.
  EXPECT_EQ(endpoint.deadlines[3], start + 1500ms);
  EXPECT_EQ(endpoint.watched[4], 2u);
  EXPECT_EQ(endpoint.watched.back(), 0u);
  const std::string text = err.text();
  const std::size_t waiting = text.find("waiting for render (42, 43)...");
  // 60 s and the 60 s added before the time ran make 120 s, so the first full message reads 1:59.
  const std::size_t counting = text.find("  1:59 remaining  ");
  ASSERT_NE(waiting, std::string::npos) << text;
  ASSERT_NE(counting, std::string::npos) << text;
  EXPECT_LT(waiting, counting);
  // The first minute shown is the second one, never the first alone.
  EXPECT_EQ(text.find(":59 remaining"), counting + 3);
  EXPECT_EQ(status.total, 120s);
  EXPECT_EQ(clock.now(), ended_at + 120s);
}

TEST_F(SteeredWhileWaiting, AnEndpointThatCannotOpenStillWaitsForTheProcesses) {
  endpoint.open_error = "no folder";
  end_both_at_wait(1);
  EXPECT_EQ(run_after(Schedule{60, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(err.text(), "Warning: Other processes cannot reach this countdown: no folder\n");
  // Even with no requests to serve, the endpoint is what waits for the processes, still without a
  // deadline.
  EXPECT_EQ(endpoint.deadlines.front(), kNoDeadline);
  EXPECT_EQ(clock.now(), start + 60s);
}

// The trail hears once that the awaited processes have ended, before
// anything that steers the countdown after them (and not at all when Ctrl+C
// ends the wait first: CtrlCWakesTheWaitAndIsToldAsACancelAtTheConsole).
TEST_F(SteeredWhileWaiting, TheEndOfTheWaitIsToldOnceBeforeWhatSteersAfterIt) {
  // The processes end at the start and the request comes 30 s into the countdown, so the two
  // events have a fixed order.
  end_both_at_wait(1);
  endpoint.queue(start + 30s, request_of("nocto/1 postpone 60\n"));
  EXPECT_EQ(run_after(Schedule{60, std::nullopt, {}}).outcome, CountdownOutcome::completed);
  EXPECT_EQ(events.log, (std::vector<std::string>{"processes ended", "postponed bob 60"}));
}

// Seconds past midnight are taken modulo a day: 23:59:30 and 60 s give 00:00:30, and three whole
// days drop out to leave 600 s. A flag set on the time given comes out cleared.
TEST(ClockTimeAfter, WrapsRoundTheClock) {
  EXPECT_EQ(clock_time_after(ClockTime{23, 59, 30, false}, 60), (ClockTime{0, 0, 30, false}));
  EXPECT_EQ(clock_time_after(ClockTime{14, 30, 0, false}, 86400 * 3 + 600),
            (ClockTime{14, 40, 0, false}));
  EXPECT_EQ(clock_time_after(ClockTime{23, 59, 59, true}, 1), (ClockTime{0, 0, 0, false}));
}

}  // namespace
}  // namespace nocto
