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
    for (const auto& [pid, reply] : replies) {
      found.push_back({pid, "/run/" + std::to_string(pid)});
    }
    return found;
  }
  Result<std::string, ExchangeFailure> exchange(const FoundEndpoint& where,
                                                std::string_view request, std::size_t) override {
    sent.push_back(std::to_string(where.pid) + " " + std::string(request));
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
    const std::int64_t utc =
        1'797'600'000 + std::chrono::round<std::chrono::seconds>(from_now).count();
    return WallStamp{utc, utc + 3600};
  }
};

std::string ok(std::uint32_t pid, std::string_view action = "lock") {
  return "nocto/1 ok pid=" + std::to_string(pid) + " action=" + std::string(action) +
         " left_ms=90500 flush=0 target=- user=alice\n";
}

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
            "\"alice\"}\n]}\n");
}

TEST_F(SteerCommands, NothingPendingIsStatusThree) {
  EXPECT_EQ(run(command(SteerCommand::Kind::status, true)), 3);
  EXPECT_EQ(out.text(), "{\"version\": 1, \"countdowns\": []}\n");
  client.replies.emplace(7, make_err(ExchangeFailure::gone));
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel)), 3);
}

TEST_F(SteerCommands, OnlyAnotherUsersCountdownIsRefused) {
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
  for (const std::string& sent : client.sent) {
    EXPECT_TRUE(sent.ends_with("status\n")) << sent;
  }
  client.sent.clear();
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel, false, 11)), 0);
  EXPECT_EQ(client.sent, (std::vector<std::string>{"11 nocto/1 cancel\n"}));
  EXPECT_NE(out.text().find("Cancelled shutdown (pid 11).\n"), std::string::npos);
}

TEST_F(SteerCommands, PostponeTheOnlyOneInSeconds) {
  client.replies.emplace(10, ok(10));
  EXPECT_EQ(run(command(SteerCommand::Kind::postpone, false, std::nullopt, 2)), 0);
  EXPECT_EQ(client.sent.back(), "10 nocto/1 postpone 120\n");
  EXPECT_EQ(out.text(), "Postponed lock (pid 10) by 2 minutes: 1:30 left.\n");
}

TEST_F(SteerCommands, AnEndpointThatNamesAnotherProcessIsNotBelieved) {
  client.replies.emplace(10, ok(99));
  EXPECT_EQ(run(command(SteerCommand::Kind::status)), 3);
  EXPECT_NE(err.text().find("did not answer"), std::string::npos);
}

TEST_F(SteerCommands, UnknownPidIsNothingPending) {
  client.replies.emplace(10, ok(10));
  EXPECT_EQ(run(command(SteerCommand::Kind::cancel, false, 12)), 3);
  EXPECT_TRUE(client.sent.empty());
}

TEST(SteerTexts, CivilTimeAndOffset) {
  EXPECT_EQ(civil_text(0), "1970-01-01 00:00:00");
  EXPECT_EQ(civil_text(951782400, 'T'), "2000-02-29T00:00:00");
  EXPECT_EQ(offset_text(-34200), "-09:30");
  EXPECT_EQ(offset_text(0), "+00:00");
}

}  // namespace
}  // namespace nocto
