/*
 * Runs the status, cancel and postpone commands against scripted countdowns and checks the exit
 * code, the printed text or JSON, and the requests sent. A test first fills the fake client's
 * replies by process id, then calls run(), which hands the fakes to run_steer_command; the command
 * lists endpoints, exchanges request lines with them and formats the answers. The fakes live as
 * long as one test, so output and recorded requests add up across several runs in it. Exit codes
 * seen here are 0 for done, 3 for nothing pending and 4 for refused.
 */
#include "app/steer.hpp"

#include "fakes.hpp"

#include <gtest/gtest.h>
#include <map>

namespace nocto {
namespace {

using testing::FakeOutput;

// Countdowns by process id, each answering with the reply given, or failing
// the exchange; records what was sent to which.
class FakeEndpointClient final : public EndpointClient {
 public:
  Result<std::vector<FoundEndpoint>, std::string> list() override {
    std::vector<FoundEndpoint> found;
    // The map is ordered, so endpoints come out by ascending pid, including those whose scripted
    // reply is a failure.
    for (const auto& [pid, reply] : replies) {
      found.push_back({pid, "/run/" + std::to_string(pid)});
    }
    return found;
  }
  Result<std::string, ExchangeFailure> exchange(const FoundEndpoint& where,
                                                std::string_view request, std::size_t) override {
    // Recorded before the reply is looked up, so failed exchanges count as sent too. The pid
    // prefix shows the addressee, as in "11 nocto/1 cancel".
    sent.push_back(std::to_string(where.pid) + " " + std::string(request));
    // at() throws for a pid without a scripted reply. The same reply answers whatever is asked, so
    // a cancel or postpone gets the status line back.
    const Result<std::string, ExchangeFailure>& reply = replies.at(where.pid);
    if (!reply) {
      return make_err(reply.error());
    }
    return reply.value();
  }
  std::map<std::uint32_t, Result<std::string, ExchangeFailure>> replies;
  std::vector<std::string> sent;
};

class FixedStamp final : public LocalClock {
 public:
  Result<std::chrono::nanoseconds, std::string> until(const WallTime&) override {
    return std::chrono::nanoseconds(0);
  }
  Result<WallStamp, std::string> stamp_in(std::chrono::nanoseconds from_now) override {
    // round() breaks ties to even: the usual 90500 ms is 90.5 s and becomes 90, which puts the
    // stamp at 13:21:30 UTC, 90 seconds after the fixed base of 13:20:00.
    const std::int64_t utc =
        1'797'600'000 + std::chrono::round<std::chrono::seconds>(from_now).count();
    // Local time runs 3600 seconds ahead of UTC, hence the +01:00 in the expected texts.
    return WallStamp{utc, utc + 3600};
  }
};

// A reply line for a countdown that waits for no process. "target=-" means no clock time was given
// and appears as null in JSON.
std::string ok(std::uint32_t pid, std::string_view action = "lock") {
  return "nocto/1 ok pid=" + std::to_string(pid) + " action=" + std::string(action) +
         " left_ms=90500 flush=0 target=- user=alice\n";
}

// The minutes matter only to postpone; without a pid the command has to find its countdown among
// those listed.
SteerCommand command(SteerCommand::Kind kind, bool json = false,
                     std::optional<std::uint32_t> pid = std::nullopt, std::uint64_t minutes = 0) {
  return SteerCommand{kind, json, pid, minutes};
}

class SteerCommands : public ::testing::Test {
 protected:
  int run(SteerCommand command) {
    SteerDependencies p{out, err, client, clock};
    return run_steer_command(p, command);
  }
  FakeOutput out;
  FakeOutput err;
  FakeEndpointClient client;
  FixedStamp clock;
};

TEST_F(SteerCommands, StatusListsEachCountdownWithItsSetTime) {
  client.replies.emplace(4242, ok(4242));
  EXPECT_EQ(run(command(SteerCommand::Kind::status)), 0);
  EXPECT_EQ(out.text(),
            "PID 4242: lock at 2026-12-18 14:21:30 +01:00 (2026-12-18 13:21:30 UTC), 1:30 left, "
            "flush no, started by alice\n");
}

TEST_F(SteerCommands, StatusAsJson) {
  client.replies.emplace(4242, ok(4242));
  EXPECT_EQ(run(command(SteerCommand::Kind::status, true)), 0);
  EXPECT_EQ(out.text(),
            "{\"version\": 1, \"countdowns\": [\n"
            "  {\"pid\": 4242, \"action\": \"lock\", \"set_local\": "
            "\"2026-12-18T14:21:30+01:00\", \"set_utc\": \"2026-12-18T13:21:30Z\", \"left_ms\": "
            "90500, \"left_seconds\": 90, \"flush\": false, \"target\": null, \"user\": "
            "\"alice\", \"phase\": \"counting\", \"waiting_for\": [], \"waiting_count\": 0}\n]}\n");
}

// A countdown still waiting for its processes: which, and what time follows.
struct WaitingCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  // Spliced into the reply between the action and the user.
  std::string fields;
  // Follows "PID 4242: lock" directly, so it brings its own leading comma or space.
  std::string text;
  std::string json;
  std::string postponed;
};

class SteerWhileWaiting : public SteerCommands, public ::testing::WithParamInterface<WaitingCase> {
 protected:
  void SetUp() override {
    client.replies.emplace(
        4242, "nocto/1 ok pid=4242 action=lock " + GetParam().fields + " user=alice\n");
  }
};

TEST_P(SteerWhileWaiting, StatusText) {
  EXPECT_EQ(run(command(SteerCommand::Kind::status)), 0);
  EXPECT_EQ(out.text(), "PID 4242: lock" + GetParam().text + ", flush no, started by alice\n");
}

TEST_P(SteerWhileWaiting, StatusJson) {
  EXPECT_EQ(run(command(SteerCommand::Kind::status, true)), 0);
  EXPECT_EQ(out.text(),
            "{\"version\": 1, \"countdowns\": [\n  {\"pid\": 4242, \"action\": \"lock\", " +
                GetParam().json + ", \"user\": \"alice\", \"phase\": \"waiting\", " +
                "\"waiting_for\": [{\"pid\": 10, \"name\": \"my render\"}, {\"pid\": 11, " +
                "\"name\": \"sleep\"}, {\"pid\": 12, \"name\": \"my render\"}], " +
                "\"waiting_count\": 3}\n]}\n");
}

// The scripted reply does not change with the request, so the time left is the one in the reply,
// not a minute more. One minute also checks the singular wording.
TEST_P(SteerWhileWaiting, PostponeSaysWhatFollows) {
  EXPECT_EQ(run(command(SteerCommand::Kind::postpone, false, std::nullopt, 1)), 0);
  EXPECT_EQ(out.text(), "Postponed lock (pid 4242) by 1 minute: " + GetParam().postponed + ".\n");
}

// Starts with a space because it is appended straight to the target value. "%20" stands for a
// space inside a name. Pids 10 and 12 share a name with 11 between them: the text groups them
// under one name, while JSON keeps three entries in reply order.
constexpr std::string_view kWaitingFor = " waiting=3 after=10:my%20render,11:sleep,12:my%20render";

INSTANTIATE_TEST_SUITE_P(
    Table, SteerWhileWaiting,
    ::testing::Values(
        // The end of a minute count is not known until the processes end.
        WaitingCase{"minutes", "left_ms=300000 flush=0 target=-" + std::string(kWaitingFor),
                    ", waiting for my render (10, 12), sleep (11), then 5:00 left",
                    "\"set_local\": null, \"set_utc\": null, \"left_ms\": 300000, "
                    "\"left_seconds\": 300, \"flush\": false, \"target\": null",
                    "waiting for my render (10, 12), sleep (11), then 5:00 left"},
        // A clock time's instant is, and the processes may outlast it.
        WaitingCase{"clock_time",
                    "left_ms=90500 flush=0 target=14:21:30" + std::string(kWaitingFor),
                    " at 2026-12-18 14:21:30 +01:00 (2026-12-18 13:21:30 UTC), waiting for my "
                    "render (10, 12), sleep (11), at least 1:30 left",
                    "\"set_local\": \"2026-12-18T14:21:30+01:00\", \"set_utc\": "
                    "\"2026-12-18T13:21:30Z\", \"left_ms\": 90500, \"left_seconds\": 90, "
                    "\"flush\": false, \"target\": \"14:21:30\"",
                    "waiting for my render (10, 12), sleep (11), at least 1:30 left"}),
    [](const ::testing::TestParamInfo<WaitingCase>& info) { return info.param.name; });

TEST_F(SteerCommands, ProcessesBeyondThoseListedAreCounted) {
  std::string reply = "nocto/1 ok pid=7 action=lock left_ms=0 flush=0 target=- waiting=20 after=";
  // Names pids 100 to 115, 16 of the 20 announced, which leaves the "4 more" expected below.
  for (int i = 0; i < 16; ++i) {
    reply += (i == 0 ? "" : ",") + std::to_string(100 + i) + ":x";
  }
  client.replies.emplace(7, reply + " user=alice\n");
  EXPECT_EQ(run(command(SteerCommand::Kind::status)), 0);
  EXPECT_NE(out.text().find("115) and 4 more, then 0:00 left"), std::string::npos) << out.text();
}

TEST_F(SteerCommands, NothingPendingIsStatusThree) {
  EXPECT_EQ(run(command(SteerCommand::Kind::status, true)), 3);
  EXPECT_EQ(out.text(), "{\"version\": 1, \"countdowns\": []}\n");
  // An endpoint that vanishes between listing and exchange counts as nothing pending, not as an
  // error of its own.
  client.replies.emplace(7, make_err(ExchangeFailure::gone));
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel)), 3);
}

TEST_F(SteerCommands, OnlyAnotherUsersCountdownIsRefused) {
  // Refusal comes in two forms, a failed exchange and a "refused" reply line; both lead to status
  // 4.
  client.replies.emplace(7, make_err(ExchangeFailure::denied));
  client.replies.emplace(8, std::string("nocto/1 refused\n"));
  EXPECT_EQ(run(command(SteerCommand::Kind::status)), 4);
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel, false, 8)), 4);
}

TEST_F(SteerCommands, CancelWithSeveralPendingRefusesAndListsThem) {
  client.replies.emplace(10, ok(10));
  client.replies.emplace(11, ok(11, "shutdown"));
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel)), 4);
  EXPECT_NE(err.text().find("Several countdowns are pending"), std::string::npos);
  EXPECT_NE(err.text().find("PID 10: lock"), std::string::npos);
  EXPECT_NE(err.text().find("PID 11: shutdown"), std::string::npos);
  // Only status queries may have gone out: an ambiguous cancel must leave both countdowns
  // untouched.
  for (const std::string& sent : client.sent) {
    EXPECT_TRUE(sent.ends_with("status\n")) << sent;
  }
  client.sent.clear();
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel, false, 11)), 0);
  // With a pid given, the cancel goes straight to that endpoint, with no status query first. The
  // action named in the message comes from its reply.
  EXPECT_EQ(client.sent, (std::vector<std::string>{"11 nocto/1 cancel\n"}));
  EXPECT_NE(out.text().find("Cancelled shutdown (pid 11).\n"), std::string::npos);
}

TEST_F(SteerCommands, PostponeTheOnlyOneInSeconds) {
  client.replies.emplace(10, ok(10));
  EXPECT_EQ(run(command(SteerCommand::Kind::postpone, false, std::nullopt, 2)), 0);
  // Minutes travel as seconds, 2 * 60 = 120. Only the last request is checked.
  EXPECT_EQ(client.sent.back(), "10 nocto/1 postpone 120\n");
  EXPECT_EQ(out.text(), "Postponed lock (pid 10) by 2 minutes: 1:30 left.\n");
}

TEST_F(SteerCommands, AnEndpointThatNamesAnotherProcessIsNotBelieved) {
  // Endpoint 10 answers with pid=99, so its reply is dropped and reported as no answer.
  client.replies.emplace(10, ok(99));
  EXPECT_EQ(run(command(SteerCommand::Kind::status)), 3);
  EXPECT_NE(err.text().find("did not answer"), std::string::npos);
}

TEST_F(SteerCommands, UnknownPidIsNothingPending) {
  client.replies.emplace(10, ok(10));
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel, false, 12)), 3);
  // Pid 12 is not among the listed endpoints, so the command ends before any exchange.
  EXPECT_TRUE(client.sent.empty());
}

TEST(SteerTexts, CivilTimeAndOffset) {
  EXPECT_EQ(civil_text(0), "1970-01-01 00:00:00");
  // A leap day in a century year, which exists because 2000 is divisible by 400.
  EXPECT_EQ(civil_text(951782400, 'T'), "2000-02-29T00:00:00");
  // -34200 s is minus nine and a half hours; the sign must appear once, before the hours, and not
  // again on the minutes.
  EXPECT_EQ(offset_text(-34200), "-09:30");
  EXPECT_EQ(offset_text(0), "+00:00");
}

}  // namespace
}  // namespace nocto
