/*
 * Checks the one-line text protocol in both directions: requests, and replies that may carry a
 * countdown report. An accepted line must format back to the same bytes, so each message has a
 * single spelling and near misses are refused. report() and waiting_report() build the countdowns
 * that the reply tests alter before formatting and reading them back. Formatting may replace a
 * name or correct a count, so those tests compare with what should be read, not with what was put
 * in.
 */
#include "domain/steer_protocol.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

// The name becomes the suffix of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
struct RequestCase {
  const char* name;
  // A std::string rather than a C string, so that the "nul" row can carry a zero byte: its length
  // of 16 is 14 characters, the NUL and the line feed.
  std::string bytes;
  std::optional<SteerRequest> expected;
};

class SteerRequestParse : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SteerRequestParse, OnlyTheCanonicalFormIsTaken) {
  const std::optional<SteerRequest> parsed = parse_steer_request(GetParam().bytes);
  EXPECT_EQ(parsed, GetParam().expected);
  // Formatting back catches a parser that is too lenient: if "postpone 060" were read as 60, it
  // would be written as "postpone 60" and differ from the input.
  if (parsed) {
    EXPECT_EQ(format_steer_request(*parsed), GetParam().bytes);
  }
}

// The upper limit appears both as kMaxPostponeSeconds and as digits in two rows, 31622400 accepted
// and 31622401 refused, so a change of the constant needs those rows changed too.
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
  // Not a whole number of seconds, so a reply that rounded to seconds would not read back equal.
  r.left_ms = 3'599'250;
  r.flush = true;
  r.target = ClockTime{14, 30, 0, false};
  // Holds a non-ASCII letter and a space; both go into the line unescaped, which works because the
  // user is the last field and runs to the line feed.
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
    // With no target the line says "target=-", which has to read back as an empty optional.
    r.target.reset();
    r.flush = false;
    const SteerReply reply{SteerAnswer::ok, r};
    EXPECT_EQ(parse_steer_reply(format_steer_reply(reply)), reply);
  }
}

// These answers carry no report in either direction. An ok answer is different: the bare line
// "nocto/1 ok" is refused further down.
TEST(SteerReply, AnswersWithoutReport) {
  for (const auto& [answer, text] : {std::pair{SteerAnswer::refused, "nocto/1 refused\n"},
                                     std::pair{SteerAnswer::bad_request, "nocto/1 bad-request\n"},
                                     std::pair{SteerAnswer::ended, "nocto/1 ended\n"}}) {
    EXPECT_EQ(format_steer_reply(SteerReply{answer, std::nullopt}), text);
    EXPECT_EQ(parse_steer_reply(text), (SteerReply{answer, std::nullopt}));
  }
}

// Covers a control character, a line feed, an empty name, a byte that is not UTF-8 and a name one
// byte over kMaxSteerUser. The rest of the report must still arrive, so a bad name costs only the
// name.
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

// Each line breaks one rule: a leading zero, a flag other than 0 or 1, an unknown action, hour 24,
// an empty user, a pid one past 32 bits, a lost line feed, text after the line feed, or ok without
// a report.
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

// --- a countdown that still waits for processes ------------------------------

CountdownReport waiting_report(std::vector<ReportedProcess> awaited, std::uint32_t count = 0) {
  CountdownReport r = report();
  r.target.reset();
  r.user = "alice";
  // A count of 0 stands for the length of the list; other values let a test claim a count that
  // disagrees with it. The size has to be read before the list is moved from on the next line.
  r.awaited_count = count == 0 ? static_cast<std::uint32_t>(awaited.size()) : count;
  r.awaited = std::move(awaited);
  return r;
}

// Commas separate the processes, and a colon separates pid from name. Inside a name the space,
// comma and percent sign are therefore escaped: "my render, 100%" travels as
// "my%20render%2C%20100%25".
TEST(SteerReplyWaiting, WritesTheProcessesBeforeTheUserAndReadsThemBack) {
  const SteerReply reply{SteerAnswer::ok,
                         waiting_report({{4250, "ffmpeg"}, {4301, "my render, 100%"}})};
  const std::string line = format_steer_reply(reply);
  EXPECT_EQ(line,
            "nocto/1 ok pid=4242 action=shutdown left_ms=3599250 flush=1 target=- waiting=2 "
            "after=4250:ffmpeg,4301:my%20render%2C%20100%25 user=alice\n");
  EXPECT_EQ(parse_steer_reply(line), reply);
}

struct WrittenCase {
  const char* name;
  CountdownReport report;
  // What it reads back as.
  std::uint32_t count;
  // At most sixteen processes are listed, so this can be shorter than the count: twenty awaited
  // read back as count 20 with the first sixteen.
  std::vector<ReportedProcess> listed;
};

class SteerReplyWaitingWrites : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(SteerReplyWaitingWrites, ACanonicalLineThatReadsBackAsDocumented) {
  const std::string line = format_steer_reply({SteerAnswer::ok, GetParam().report});
  EXPECT_LE(line.size(), kMaxSteerReply);
  const std::optional<SteerReply> read = parse_steer_reply(line);
  ASSERT_TRUE(read && read->report) << line;
  // The given report may have been corrected while writing, so the check is that what was read
  // formats to the same line again.
  EXPECT_EQ(format_steer_reply(*read), line);
  EXPECT_EQ(read->report->awaited_count, GetParam().count);
  EXPECT_EQ(read->report->awaited, GetParam().listed);
}

// Pids run upwards from 1000, so numbered(16) equals the first sixteen entries of numbered(20).
std::vector<ReportedProcess> numbered(std::size_t n, const std::string& name = "p") {
  std::vector<ReportedProcess> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({static_cast<std::uint32_t>(1000 + i), name});
  }
  return out;
}

// A count larger than the list survives only when the list is full: 300 stays with sixteen listed,
// while 40 with three listed becomes 3. The name limit of 64 applies before escaping, so 64
// percent signs are kept although they take 192 bytes on the line; 65 letters turn into "?".
INSTANTIATE_TEST_SUITE_P(
    Table, SteerReplyWaitingWrites,
    ::testing::Values(
        WrittenCase{"none_once_the_time_runs", waiting_report({}, 5), 0, {}},
        WrittenCase{"count_below_the_list_is_the_list", waiting_report(numbered(3), 1), 3,
                    numbered(3)},
        WrittenCase{"count_above_a_short_list_is_the_list", waiting_report(numbered(3), 40), 3,
                    numbered(3)},
        WrittenCase{"only_the_first_sixteen_listed", waiting_report(numbered(20)), 20,
                    numbered(16)},
        WrittenCase{"sixteen_listed_of_more", waiting_report(numbered(16), 300), 300, numbered(16)},
        WrittenCase{"longest_names", waiting_report(numbered(16, std::string(64, '%'))), 16,
                    numbered(16, std::string(64, '%'))},
        WrittenCase{"name_too_long", waiting_report(numbered(1, std::string(65, 'n'))), 1,
                    numbered(1, "?")},
        WrittenCase{"name_with_a_control", waiting_report(numbered(1, "a\x1b[2Jb")), 1,
                    numbered(1, "?")},
        WrittenCase{"name_not_utf8", waiting_report(numbered(1, "\xff")), 1, numbered(1, "?")},
        WrittenCase{"empty_name", waiting_report(numbered(1, "")), 1, numbered(1, "?")}),
    [](const ::testing::TestParamInfo<WrittenCase>& info) { return info.param.name; });

// Puts the fields at their widest together: each comma grows to three bytes, so the sixteen names
// alone take 16 * 192 = 3072. Raising a limit on names, users or listed processes has to keep this
// line within kMaxSteerReply.
TEST(SteerReplyWaiting, TheLongestReplyFits) {
  CountdownReport r = waiting_report(numbered(16, std::string(64, ',')), 0xFFFFFFFF);
  r.pid = 0xFFFFFFFF;
  r.action = PowerAction::hibernate;
  r.left_ms = UINT64_MAX;
  r.target = ClockTime{23, 59, 59, true};
  r.user = std::string(kMaxSteerUser, 'u');
  for (ReportedProcess& p : r.awaited) {
    p.pid = 0xFFFFFFFF;
  }
  const std::string line = format_steer_reply({SteerAnswer::ok, r});
  EXPECT_LE(line.size(), kMaxSteerReply);
  EXPECT_EQ(parse_steer_reply(line), (SteerReply{SteerAnswer::ok, r}));
}

TEST(SteerReplyWaiting, RefusesWhatIsNotCanonical) {
  // The start of the line and the user added at the end are well formed, so a refusal is due to
  // the part between them.
  const std::string head = "nocto/1 ok pid=1 action=lock left_ms=1 flush=0 target=- ";
  // The count matches the list and each entry is valid, leaving the length beyond sixteen as the
  // only reason to refuse.
  std::string seventeen = "waiting=17 after=";
  for (int i = 0; i < 17; ++i) {
    seventeen += (i == 0 ? "" : ",") + std::to_string(i + 1) + ":p";
  }
  // Escapes have one spelling too: "%2c" is refused because the comma is written "%2C", and "%41"
  // because the letter A needs no escape. A count of 2 with one process listed is refused, since a
  // short list must be complete.
  for (const std::string& bad : {
           std::string("waiting=0 after=1:a"),
           std::string("waiting=01 after=1:a"),
           std::string("waiting=1"),
           std::string("waiting=1 after="),
           std::string("waiting=2 after=1:a"),
           std::string("waiting=1 after=1:a,2:b"),
           std::string("waiting=1 after=01:a"),
           std::string("waiting=1 after=1a"),
           std::string("waiting=1 after=1:"),
           std::string("waiting=1 after=1:a%2cb"),
           std::string("waiting=1 after=1:a%41b"),
           std::string("waiting=1 after=1:a%"),
           std::string("waiting=1 after=1:a\tb"),
           std::string("waiting=1 after=1:") + std::string(65, 'n'),
           std::string("waiting=1 after=1:a,"),
           std::string("after=1:a"),
           seventeen,
       }) {
    EXPECT_FALSE(parse_steer_reply(head + bad + " user=a\n")) << bad;
  }
}

}  // namespace
}  // namespace nocto
