/*
 * Pins down how a pipe name is put together from a base, a user's SID and a process id, and how
 * the id is read back out of such a name. The prefix (base, SID and a closing '-') ties the parts
 * together: pipe_path appends an id to it, pipe_name_pid takes it off again, and
 * find_pipe_endpoints uses it to pick one user's pipes. The search has two routes, the system's
 * list of pipe names or, where there is no list, one question per running process. FakePipeApi
 * stands in for the system and logs its calls, so the tests check the route taken as well as the
 * result.
 */
#include "os/endpoint/windows_pipe_name.hpp"

#include "pipe_fakes.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

using testing::FakePipeApi;

constexpr const char* kSid = "S-1-5-21-1004336348-1177238915-682003330-1001";
// Equals pipe_name_prefix("nocto", kSid). The '-' at the end closes the SID, so a SID that merely
// starts with the same digits does not match.
constexpr const char* kPrefix = "nocto-S-1-5-21-1004336348-1177238915-682003330-1001-";

TEST(PipeNameBase, IsNoctoOrAValueThatCannotReachAnyOtherName) {
  EXPECT_EQ(pipe_name_base(std::nullopt).value(), "nocto");
  // 64 characters is the longest value accepted; the list below starts again at 65.
  for (const std::string& good :
       std::vector<std::string>{"t", "nocto-test_1.a", std::string(64, 'x')}) {
    ASSERT_TRUE(pipe_name_base(good).ok()) << good;
    EXPECT_EQ(pipe_name_base(good).value(), good);
  }
  // Refused, never taken for "nocto": a test with a bad value must not
  // reach a person's countdown.
  for (const std::string& bad : std::vector<std::string>{"", std::string(65, 'x'), "a b", "a\\b",
                                                         "a/b", "gr\xc3\xbcn", "a*"}) {
    const Result<std::string, std::string> base = pipe_name_base(bad);
    ASSERT_FALSE(base.ok()) << bad;
    EXPECT_EQ(base.error(),
              "NOCTO_PIPE_PREFIX must be 1 to 64 ASCII letters, digits, '-', '_' or '.'");
  }
}

TEST(SidText, IsWhatTheSystemWrites) {
  for (const char* good : {"S-1-5-18", "S-1-5-32-544", kSid, "S-1-0"}) {
    EXPECT_TRUE(sid_text_ok(good)) << good;
  }
  // A dash needs a number after it, so a trailing dash and a double dash both fail. Text behind an
  // otherwise valid SID, even a single space, makes the whole string invalid.
  for (const char* bad : {"", "S-1-", "S-1-5-", "S-1-5--18", "s-1-5-18", "S-2-5-18", "S-1-5-18x",
                          "S-1-5-18 ", "S-1-5-18-(A;;GA;;;WD)", "nocto"}) {
    EXPECT_FALSE(sid_text_ok(bad)) << bad;
  }
}

TEST(PipeName, HoldsTheUserAndTheProcess) {
  EXPECT_EQ(pipe_name_prefix("nocto", kSid), kPrefix);
  EXPECT_EQ(pipe_path(kPrefix, 4242),
            "\\\\.\\pipe\\nocto-S-1-5-21-1004336348-1177238915-682003330-1001-4242");
}

struct PidCase {
  const char* name;
  std::string pipe;
  // Empty when the name is not one of this user's or does not end in a usable process id.
  std::optional<std::uint32_t> pid;
};

class PipeNamePid : public ::testing::TestWithParam<PidCase> {};

TEST_P(PipeNamePid, IsReadOnlyFromThisUsersNames) {
  EXPECT_EQ(pipe_name_pid(GetParam().pipe, kPrefix), GetParam().pid);
}

// The prefix matches in any letter case, but the digits have a single accepted spelling: no zero,
// no leading zero, nothing after them. 4294967295 is the largest 32-bit value; one more must be
// refused, since it would wrap round to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PipeNamePid,
    ::testing::Values(PidCase{"plain", std::string(kPrefix) + "4242", 4242u},
                      PidCase{"any_letter_case",
                              "NOCTO-s-1-5-21-1004336348-1177238915-682003330-1001-4242", 4242u},
                      PidCase{"largest", std::string(kPrefix) + "4294967295", 4294967295u},
                      PidCase{"too_large", std::string(kPrefix) + "4294967296", std::nullopt},
                      PidCase{"zero", std::string(kPrefix) + "0", std::nullopt},
                      PidCase{"leading_zero", std::string(kPrefix) + "042", std::nullopt},
                      PidCase{"no_pid", kPrefix, std::nullopt},
                      PidCase{"more_after", std::string(kPrefix) + "42-1", std::nullopt},
                      PidCase{"not_digits", std::string(kPrefix) + "4x", std::nullopt},
                      // A user whose SID begins with this user's.
                      PidCase{"longer_sid",
                              "nocto-S-1-5-21-1004336348-1177238915-682003330-10012-4242",
                              std::nullopt},
                      PidCase{"another_base",
                              "nocto-test-S-1-5-21-1004336348-1177238915-682003330-1001-42",
                              std::nullopt},
                      PidCase{"someone_elses", "mojo.4242.1", std::nullopt}),
    [](const ::testing::TestParamInfo<PidCase>& info) { return info.param.name; });

TEST(FindPipeEndpoints, TakesThisUsersFromTheListOnce) {
  FakePipeApi api;
  api.names = std::vector<std::string>{
      "InitShutdown",
      std::string(kPrefix) + "4242",
      "nocto-S-1-5-21-1004336348-1177238915-682003330-1002-17",
      std::string(kPrefix) + "17",
      std::string(kPrefix) + "4242",
      std::string(kPrefix) + "0",
  };
  // Of the six names, one has no prefix, one carries another user's SID (1002) and one ends in
  // process 0. The remaining 4242, 17 and 4242 come out as 17 and 4242: sorted by id, duplicates
  // dropped.
  const std::vector<FoundEndpoint> found = find_pipe_endpoints(api, kPrefix);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].pid, 17u);
  EXPECT_EQ(found[0].address, pipe_path(kPrefix, 17));
  EXPECT_EQ(found[1].pid, 4242u);
  EXPECT_EQ(found[1].address, pipe_path(kPrefix, 4242));
  // The list is believed: no process is asked about.
  EXPECT_EQ(api.log, std::vector<std::string>{"pipe_names"});
}

TEST(FindPipeEndpoints, AsksForEachProcessesPipeWhereThereIsNoList) {
  FakePipeApi api;
  // With api.names left unset there is no list, which sends the search to the process ids. Process
  // 8 runs but has no pipe, so it is asked about and not found.
  api.processes = {4242, 0, 8, 17, 4242};
  api.existing = {pipe_path(kPrefix, 4242), pipe_path(kPrefix, 17), pipe_path(kPrefix, 99)};
  const std::vector<FoundEndpoint> found = find_pipe_endpoints(api, kPrefix);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].pid, 17u);
  // 4242 is listed twice and asked about twice, in the order the system gave, yet it is reported
  // once and after 17.
  EXPECT_EQ(found[1].pid, 4242u);
  EXPECT_EQ(found[1].address, pipe_path(kPrefix, 4242));
  // Process 0 (the idle process) has no pipe to ask for; 99 runs no more.
  EXPECT_EQ(api.log,
            (std::vector<std::string>{
                "pipe_names", "process_ids", "pipe_exists " + pipe_path(kPrefix, 4242),
                "pipe_exists " + pipe_path(kPrefix, 8), "pipe_exists " + pipe_path(kPrefix, 17),
                "pipe_exists " + pipe_path(kPrefix, 4242)}));
}

TEST(FindPipeEndpoints, NoneIsAnEmptyList) {
  FakePipeApi api;
  // An empty list is an answer in itself, unlike a missing one; after the reset below the search
  // falls back to the processes, and there are none.
  api.names = std::vector<std::string>{};
  EXPECT_TRUE(find_pipe_endpoints(api, kPrefix).empty());
  api.names.reset();
  EXPECT_TRUE(find_pipe_endpoints(api, kPrefix).empty());
}

}  // namespace
}  // namespace nocto
