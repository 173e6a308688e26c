#include "domain/steer_protocol.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

struct RequestCase {
  const char* name;
  std::string bytes;
  std::optional<SteerRequest> expected;
};

class SteerRequestParse : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SteerRequestParse, OnlyTheCanonicalFormIsTaken) {
  const std::optional<SteerRequest> parsed = parse_steer_request(GetParam().bytes);
  EXPECT_EQ(parsed, GetParam().expected);
  if (parsed) {
    EXPECT_EQ(format_steer_request(*parsed), GetParam().bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SteerRequestParse,
    ::testing::Values(
        RequestCase{"status", "nocto/1 status\n", SteerRequest{SteerVerb::status, 0}},
        RequestCase{"cancel", "nocto/1 cancel\n", SteerRequest{SteerVerb::cancel, 0}},
        RequestCase{"postpone", "nocto/1 postpone 600\n", SteerRequest{SteerVerb::postpone, 600}},
        RequestCase{"postpone_most", "nocto/1 postpone 31622400\n",
                    SteerRequest{SteerVerb::postpone, kMaxPostponeSeconds}},
        RequestCase{"postpone_too_much", "nocto/1 postpone 31622401\n", std::nullopt},
        RequestCase{"postpone_zero", "nocto/1 postpone 0\n", std::nullopt},
        RequestCase{"postpone_leading_zero", "nocto/1 postpone 060\n", std::nullopt},
        RequestCase{"postpone_sign", "nocto/1 postpone +60\n", std::nullopt},
        RequestCase{"postpone_overflow", "nocto/1 postpone 99999999999999999999999\n",
                    std::nullopt},
        RequestCase{"postpone_without_value", "nocto/1 postpone\n", std::nullopt},
        RequestCase{"no_line_feed", "nocto/1 status", std::nullopt},
        RequestCase{"crlf", "nocto/1 status\r\n", std::nullopt},
        RequestCase{"trailing", "nocto/1 status\nnocto/1 cancel\n", std::nullopt},
        RequestCase{"other_version", "nocto/2 status\n", std::nullopt},
        RequestCase{"upper_case", "NOCTO/1 STATUS\n", std::nullopt},
        RequestCase{"unknown_verb", "nocto/1 shutdown\n", std::nullopt},
        RequestCase{"nul", std::string("nocto/1 status\0\n", 16), std::nullopt},
        RequestCase{"empty", "", std::nullopt},
        RequestCase{"too_long", "nocto/1 status" + std::string(60, ' ') + "\n", std::nullopt}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

CountdownReport report() {
  CountdownReport r;
  r.pid = 4242;
  r.action = PowerAction::shutdown;
  r.left_ms = 3'599'250;
  r.flush = true;
  r.target = ClockTime{14, 30, 0, false};
  r.user = "Jos\u00e9 Q";
  return r;
}

TEST(SteerReply, WritesTheLineDocumentedAndReadsItBack) {
  const SteerReply reply{SteerAnswer::ok, report()};
  const std::string line = format_steer_reply(reply);
  EXPECT_EQ(line,
            "nocto/1 ok pid=4242 action=shutdown left_ms=3599250 flush=1 target=14:30:00 "
            "user=Jos\u00e9 Q\n");
  EXPECT_EQ(parse_steer_reply(line), reply);
}

TEST(SteerReply, EachActionAndNoTargetReadBack) {
  for (const PowerAction action : kAllPowerActions) {
    CountdownReport r = report();
    r.action = action;
    r.target.reset();
    r.flush = false;
    const SteerReply reply{SteerAnswer::ok, r};
    EXPECT_EQ(parse_steer_reply(format_steer_reply(reply)), reply);
  }
}

TEST(SteerReply, AnswersWithoutReport) {
  for (const auto& [answer, text] : {std::pair{SteerAnswer::refused, "nocto/1 refused\n"},
                                     std::pair{SteerAnswer::bad_request, "nocto/1 bad-request\n"},
                                     std::pair{SteerAnswer::ended, "nocto/1 ended\n"}}) {
    EXPECT_EQ(format_steer_reply(SteerReply{answer, std::nullopt}), text);
    EXPECT_EQ(parse_steer_reply(text), (SteerReply{answer, std::nullopt}));
  }
}

TEST(SteerReply, AUserNameThatCannotTravelGoesAsAQuestionMark) {
  for (const std::string& name : {std::string("a\x1b[2Jb"), std::string("a\nb"), std::string(""),
                                  std::string("\xff"), std::string(kMaxSteerUser + 1, 'u')}) {
    CountdownReport r = report();
    r.user = name;
    const std::optional<SteerReply> read =
        parse_steer_reply(format_steer_reply({SteerAnswer::ok, r}));
    ASSERT_TRUE(read && read->report);
    EXPECT_EQ(read->report->user, "?");
  }
}

TEST(SteerReply, RefusesWhatIsNotCanonical) {
  for (const std::string_view bad :
       {"nocto/1 ok pid=01 action=lock left_ms=1 flush=0 target=- user=a\n",
        "nocto/1 ok pid=1 action=lock left_ms=1 flush=2 target=- user=a\n",
        "nocto/1 ok pid=1 action=nap left_ms=1 flush=0 target=- user=a\n",
        "nocto/1 ok pid=1 action=lock left_ms=1 flush=0 target=24:00:00 user=a\n",
        "nocto/1 ok pid=1 action=lock left_ms=1 flush=0 target=- user=\n",
        "nocto/1 ok pid=4294967296 action=lock left_ms=1 flush=0 target=- user=a\n",
        "nocto/1 ok pid=1 action=lock left_ms=1 flush=0 target=- user=a", "nocto/1 refused\nmore",
        "nocto/1 ok\n"}) {
    EXPECT_FALSE(parse_steer_reply(bad)) << bad;
  }
}

}  // namespace
}  // namespace nocto
