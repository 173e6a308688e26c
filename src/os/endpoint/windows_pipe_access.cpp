/*
 * Builds the pipe's access rule as text and decides whom each side believes, comparing SIDs as
 * strings and fetching facts through PipeApi. own_account runs first: its OwnAccount supplies the
 * SID for the descriptor and the names that identify_pipe_client reuses, so no account lookup
 * happens while a client is served. Nothing is kept here between calls.
 */
#include "os/endpoint/windows_pipe_access.hpp"

#include "os/endpoint/windows_pipe_name.hpp"

namespace nocto {

std::string pipe_security_descriptor(std::string_view user_sid) {
  const std::string user(user_sid);
  // The SID is pasted in unescaped, twice: S-1-5-21-7 gives O:S-1-5-21-7D:P(A;;GRGW;;;S-1-5-21-7)
  // and so on. own_account hands out only a SID that passed sid_text_ok.
  return "O:" + user + "D:P(A;;GRGW;;;" + user + ")(A;;GRGW;;;SY)(A;;GRGW;;;BA)";
}

std::optional<OwnAccount> own_account(win32::PipeApi& api) {
  std::optional<win32::TokenUser> token = api.own_user();
  if (!token || !sid_text_ok(token->sid)) {
    return std::nullopt;
  }
  OwnAccount own;
  own.sid = token->sid;
  own.name = api.account_name(own.sid).value_or(own.sid);
  own.system_name = api.account_name(std::string(kSystemSid)).value_or("SYSTEM");
  return own;
}

bool pipe_peer_trusted(const win32::TokenUser& peer, std::string_view own_sid) {
  return peer.sid == own_sid || peer.sid == kSystemSid || peer.administrator;
}

EndpointPeer identify_pipe_client(win32::PipeApi& api, win32::Handle pipe, const OwnAccount& own) {
  EndpointPeer peer;
  // An unreadable process id becomes 0 and does not affect trust, which rests on the token alone.
  peer.pid = api.client_process_id(pipe).value_or(0);
  const std::optional<win32::TokenUser> token = api.client_user(pipe);
  if (!token || !sid_text_ok(token->sid)) {
    peer.user = "unknown user";
    return peer;
  }
  peer.trusted = pipe_peer_trusted(*token, own.sid);
  if (token->sid == own.sid) {
    peer.user = own.name;
  } else if (token->sid == kSystemSid) {
    peer.user = own.system_name;
  } else {
    peer.user = token->sid;
  }
  return peer;
}

bool pipe_server_trusted(win32::PipeApi& api, win32::Handle pipe, std::uint32_t pid,
                         std::string_view own_sid) {
  const std::optional<std::string> owner = api.pipe_owner(pipe);
  if (!owner || (*owner != own_sid && *owner != kSystemSid && *owner != kAdministratorsSid)) {
    return false;
  }
  const std::optional<std::uint32_t> server = api.server_process_id(pipe);
  return server && (*server == pid || *server == 0);
}

}  // namespace nocto
