/*
 * Checks who may use the countdown's pipe, from both ends: the descriptor it is created with, the
 * countdown's judgement of a client, and a client's judgement of the server. Fakes stand in for
 * the system: a test fills their maps by pipe handle or SID, and an entry left out makes that
 * lookup fail. The own account is looked up first, and its names then serve to identify clients
 * without another lookup.
 */
#include "os/endpoint/windows_pipe_access.hpp"

#include "os/endpoint/windows_pipe_name.hpp"
#include "pipe_fakes.hpp"
#include "win32_fakes.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

using testing::FakePipeApi;
using testing::handle_of;

// The two differ only in the last number, so they are two accounts of the same machine or domain,
// and only a comparison of the whole SID tells them apart.
constexpr const char* kOwn = "S-1-5-21-1-2-3-1001";
constexpr const char* kOther = "S-1-5-21-1-2-3-1002";

OwnAccount own() {
  return {kOwn, "HOST\\alice", "NT AUTHORITY\\SYSTEM"};
}

TEST(PipeSecurityDescriptor, OwnedByTheUserAndOpenToItSystemAndAdministratorsAlone) {
  // O: sets the owner. D:P begins an access list that inherits nothing, and each entry grants
  // reading and writing (GRGW) to one party: the user, SYSTEM (SY) or the Administrators group
  // (BA). Whoever is not listed gets no access.
  EXPECT_EQ(pipe_security_descriptor(kOwn),
            "O:S-1-5-21-1-2-3-1001D:P(A;;GRGW;;;S-1-5-21-1-2-3-1001)(A;;GRGW;;;SY)(A;;GRGW;;;BA)");
}

struct TrustCase {
  const char* name;
  // The SID, then whether the token has administrator rights. Either can be enough: kOther with
  // true is trusted, kOther with false is not.
  win32::TokenUser peer;
  bool trusted;
};

class PipePeerTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(PipePeerTrust, TheUserSystemOrAnAdministrator) {
  EXPECT_EQ(pipe_peer_trusted(GetParam().peer, kOwn), GetParam().trusted);
}

// S-1-5-32-544 is the Administrators group. As a client's user it earns no trust, since it is the
// flag that marks an administrator.
INSTANTIATE_TEST_SUITE_P(
    Table, PipePeerTrust,
    ::testing::Values(TrustCase{"same_user", {kOwn, false}, true},
                      TrustCase{"same_user_elevated", {kOwn, true}, true},
                      TrustCase{"system", {"S-1-5-18", false}, true},
                      TrustCase{"administrator", {kOther, true}, true},
                      TrustCase{"another_user", {kOther, false}, false},
                      TrustCase{"local_service", {"S-1-5-19", false}, false},
                      TrustCase{"administrators_group_as_user", {"S-1-5-32-544", false}, false}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

struct PeerCase {
  const char* name;
  // Empty means that the token cannot be read; the client is then an unknown user and not trusted,
  // even if its process id is known.
  std::optional<win32::TokenUser> token;
  std::optional<std::uint32_t> pid;
  EndpointPeer expected;
};

class IdentifyPipeClient : public ::testing::TestWithParam<PeerCase> {};

TEST_P(IdentifyPipeClient, NamesOnlyWhomItLookedUpBefore) {
  FakePipeApi api;
  const win32::Handle pipe = handle_of(0x40);
  if (GetParam().token) {
    api.client_users[pipe] = *GetParam().token;
  }
  if (GetParam().pid) {
    api.client_pids[pipe] = *GetParam().pid;
  }
  const EndpointPeer peer = identify_pipe_client(api, pipe, own());
  EXPECT_EQ(peer.pid, GetParam().expected.pid);
  EXPECT_EQ(peer.user, GetParam().expected.user);
  EXPECT_EQ(peer.trusted, GetParam().expected.trusted);
  // No lookup while a caller waits: it may wait on a domain controller.
  EXPECT_EQ(api.log, std::vector<std::string>{"client_user"});
}

// Names come from own(): the user's SID gives HOST\alice and S-1-5-18 gives the system's name,
// while another administrator is trusted but shown by its bare SID. A missing process id becomes 0
// and leaves trust as it was. A SID that is not well formed is not trusted, even with the
// administrator flag set.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentifyPipeClient,
    ::testing::Values(
        PeerCase{"same_user", win32::TokenUser{kOwn, false}, 4321u, {4321, "HOST\\alice", true}},
        PeerCase{
            "system", win32::TokenUser{"S-1-5-18", false}, 8u, {8, "NT AUTHORITY\\SYSTEM", true}},
        PeerCase{"administrator", win32::TokenUser{kOther, true}, 99u, {99, kOther, true}},
        PeerCase{"another_user", win32::TokenUser{kOther, false}, 99u, {99, kOther, false}},
        // Wine names no process.
        PeerCase{"no_process", win32::TokenUser{kOwn, false}, 0u, {0, "HOST\\alice", true}},
        PeerCase{"process_unknown",
                 win32::TokenUser{kOwn, false},
                 std::nullopt,
                 {0, "HOST\\alice", true}},
        PeerCase{"token_unreadable", std::nullopt, 99u, {99, "unknown user", false}},
        PeerCase{"token_garbled",
                 win32::TokenUser{"S-1-5-18)(A;;GA;;;WD", true},
                 99u,
                 {99, "unknown user", false}}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

TEST(OwnAccount, LooksUpTheUserAndSystemOnce) {
  FakePipeApi api;
  api.own = win32::TokenUser{kOwn, false};
  // SYSTEM is looked up by its fixed SID, because its account name differs with the language of
  // Windows.
  api.accounts = {{kOwn, "HOST\\alice"}, {"S-1-5-18", "NT AUTHORITY\\SYSTEM"}};
  const std::optional<OwnAccount> account = own_account(api);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->sid, kOwn);
  EXPECT_EQ(account->name, "HOST\\alice");
  EXPECT_EQ(account->system_name, "NT AUTHORITY\\SYSTEM");
}

TEST(OwnAccount, NamesWhatCannotBeLookedUpAnyway) {
  FakePipeApi api;
  api.own = win32::TokenUser{kOwn, false};
  // With no accounts in the fake both lookups fail, yet an account is still returned: the SID
  // stands in for the user's name and a fixed word for the system's.
  const std::optional<OwnAccount> account = own_account(api);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->name, kOwn);
  EXPECT_EQ(account->system_name, "SYSTEM");
}

TEST(OwnAccount, NoneWithoutAToken) {
  FakePipeApi api;
  EXPECT_FALSE(own_account(api));
  // Its SID goes into the pipe's name and security descriptor.
  api.own = win32::TokenUser{"S-1-5-21-1)(A;;GA;;;WD", false};
  // Inside the descriptor, this text would close its entry and open another that grants everyone
  // (WD) full access (GA), so a malformed SID yields no account at all.
  EXPECT_FALSE(own_account(api));
}

struct ServerCase {
  const char* name;
  std::optional<std::string> owner;
  std::optional<std::uint32_t> server_pid;
  bool trusted;
};

class PipeServerTrust : public ::testing::TestWithParam<ServerCase> {};

// Both conditions must hold: a trusted owner, and a server process that matches the 4242 the
// client expects. Unlike for a client's user, the Administrators group counts as an owner here,
// since Windows can make it the owner of what an elevated administrator creates.
TEST_P(PipeServerTrust, OwnedByTheUserSystemOrAdministratorsAndServedByTheNamedProcess) {
  FakePipeApi api;
  const win32::Handle pipe = handle_of(0x40);
  if (GetParam().owner) {
    api.owners[pipe] = *GetParam().owner;
  }
  if (GetParam().server_pid) {
    api.server_pids[pipe] = *GetParam().server_pid;
  }
  EXPECT_EQ(pipe_server_trusted(api, pipe, 4242, kOwn), GetParam().trusted);
}

// A server id of 0 is accepted because Wine names no server, but a failed query is not: 0 passes,
// 4243 and an empty value do not.
INSTANTIATE_TEST_SUITE_P(
    Table, PipeServerTrust,
    ::testing::Values(ServerCase{"own", kOwn, 4242u, true},
                      ServerCase{"system", "S-1-5-18", 4242u, true},
                      ServerCase{"elevated_administrator", "S-1-5-32-544", 4242u, true},
                      ServerCase{"wine_names_no_server", kOwn, 0u, true},
                      // Squatted by another user.
                      ServerCase{"another_user", kOther, 4242u, false},
                      ServerCase{"owner_unknown", std::nullopt, 4242u, false},
                      ServerCase{"another_process", kOwn, 4243u, false},
                      ServerCase{"server_unknown", kOwn, std::nullopt, false}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nocto
