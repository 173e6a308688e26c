#pragma once

// Who may reach a countdown's named pipe on Windows, and whom each side
// believes: portable rules, over the seam of windows_pipe_api.hpp.
//
// The pipe's DACL lets in the user who started the countdown, SYSTEM and the
// Administrators group, no one else: the system refuses anyone else's
// connection before the countdown sees it. The countdown then reads the
// caller's token and trusts the same user, SYSTEM or an administrator; a
// client believes only a pipe owned by its own user, SYSTEM or the
// Administrators group.

#include "os/endpoint/endpoint.hpp"
#include "os/endpoint/windows_pipe_api.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

// The well-known SIDs: the system itself, and the Administrators group.
inline constexpr std::string_view kSystemSid = "S-1-5-18";
inline constexpr std::string_view kAdministratorsSid = "S-1-5-32-544";

// The security descriptor of a countdown's pipe, in SDDL: owned by the user,
// with a protected DACL (nothing inherited) that lets the user, SYSTEM ("SY")
// and the Administrators group ("BA") read and write it. Writing includes
// making another instance of the pipe, which the countdown does for each
// client. user_sid must pass sid_text_ok.
std::string pipe_security_descriptor(std::string_view user_sid);

// This process's account, read once when a countdown starts listening or a
// client starts looking: names are looked up then, and never while a caller
// waits.
struct OwnAccount {
  std::string sid;
  // "DOMAIN\name", or the SID where it cannot be looked up.
  std::string name;
  // SYSTEM's, as this machine names it.
  std::string system_name;
};
// Nothing when this process's token cannot be read.
std::optional<OwnAccount> own_account(win32::PipeApi& api);

// Whether a caller whose token says peer may steer a countdown of own_sid:
// the same user, SYSTEM, or an administrator.
bool pipe_peer_trusted(const win32::TokenUser& peer, std::string_view own_sid);

// Who is on the other end of pipe, once its request has been read: the
// process the system names and the token's user. The user is named as
// own_account looked it up when it is this user or SYSTEM; anyone else is
// named by the SID (a lookup may wait on a domain controller, and no caller
// may hold a countdown up with it). A token that cannot be read is not
// trusted.
EndpointPeer identify_pipe_client(win32::PipeApi& api, win32::Handle pipe, const OwnAccount& own);

// Whether a client believes the countdown on the other end of pipe, found
// under the name of process pid: the pipe is owned by the client's own user,
// SYSTEM or the Administrators group (an elevated administrator's objects
// are owned by the group), and the system names pid as its server, or names
// none (Wine answers 0).
bool pipe_server_trusted(win32::PipeApi& api, win32::Handle pipe, std::uint32_t pid,
                         std::string_view own_sid);

}  // namespace nocto
