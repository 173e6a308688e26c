/*
 * Checks, by return values alone, how the countdown's folder is chosen, how a process id becomes a
 * socket file name and is read back, and which user ids may steer. No folder or socket is made.
 */
#include "os/endpoint/endpoint_folder.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

struct FolderCase {
  const char* name;
  std::optional<std::string> xdg;
  // Matters once xdg gives no usable path: true leads to /run/user/1000/nocto, false to
  // /tmp/nocto-1000.
  bool run_user_is_own;
  std::string expected;
};

class EndpointFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(EndpointFolder, IsTheUsersOwn) {
  EXPECT_EQ(endpoint_folder(GetParam().xdg, 1000, GetParam().run_user_is_own), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndpointFolder,
    ::testing::Values(FolderCase{"runtime_dir", "/run/user/1000", true, "/run/user/1000/nocto"},
                      FolderCase{"runtime_dir_slash", "/tmp/rt/", false, "/tmp/rt/nocto"},
                      FolderCase{"cron_with_run_user", std::nullopt, true, "/run/user/1000/nocto"},
                      FolderCase{"service_without", std::nullopt, false, "/tmp/nocto-1000"},
                      FolderCase{"relative_is_ignored", "rt", false, "/tmp/nocto-1000"},
                      FolderCase{"empty_is_ignored", "", true, "/run/user/1000/nocto"},
                      FolderCase{"root_is_ignored", "/", false, "/tmp/nocto-1000"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(EndpointFile, NameGivesTheProcess) {
  EXPECT_EQ(endpoint_file_name(4242), "4242.sock");
  EXPECT_EQ(endpoint_file_pid("4242.sock"), 4242u);
  // The largest 32-bit id still parses; one more has to be refused, as it would wrap round to 0.
  EXPECT_EQ(endpoint_file_pid("4294967295.sock"), 4294967295u);
  // A name counts only in the exact form that endpoint_file_name writes: "042.sock" would read as
  // 42, whose name is "42.sock".
  for (const char* other : {"4294967296.sock", "0.sock", "042.sock", ".sock", "42.sock.tmp", "42",
                            "x42.sock", "4 2.sock", "-42.sock"}) {
    EXPECT_FALSE(endpoint_file_pid(other)) << other;
  }
}

TEST(EndpointPeer, TheSameUserOrRootMaySteer) {
  EXPECT_TRUE(endpoint_peer_trusted(1000, 1000));
  // The peer comes first: root may steer user 1000, but not the reverse.
  EXPECT_TRUE(endpoint_peer_trusted(0, 1000));
  EXPECT_TRUE(endpoint_peer_trusted(0, 0));
  EXPECT_FALSE(endpoint_peer_trusted(1001, 1000));
  EXPECT_FALSE(endpoint_peer_trusted(1000, 0));
}

}  // namespace
}  // namespace nocto
