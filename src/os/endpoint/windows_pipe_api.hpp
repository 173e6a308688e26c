#pragma once

// The Windows calls that find the countdowns' named pipes and tell who is on
// the other end of one, as a narrow seam (portable: the logic over it is
// tested on every platform). The pipes' own I/O stays in endpoint_win32.cpp.
// SIDs travel as their text ("S-1-5-21-..."), names as UTF-8.

#include "os/win32/handles.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nocto::win32 {

// What a token says of its user.
struct TokenUser {
  std::string sid;
  // The token holds the Administrators group enabled: an elevated
  // administrator, or one without UAC.
  bool administrator = false;
  friend bool operator==(const TokenUser&, const TokenUser&) = default;
};

class PipeApi {
 public:
  virtual ~PipeApi() = default;
  // The names under \\.\pipe\ (FindFirstFileW, FindNextFileW); nothing when
  // the system cannot list them (Wine cannot).
  virtual std::optional<std::vector<std::string>> pipe_names() = 0;
  // The ids of the running processes (a Toolhelp snapshot); none on failure.
  virtual std::vector<std::uint32_t> process_ids() = 0;
  // Whether a pipe of this path (\\.\pipe\NAME) exists, asked without
  // connecting to it (WaitNamedPipeW for a millisecond: anything but "not
  // found" says it does).
  virtual bool pipe_exists(const std::string& path) = 0;
  // GetNamedPipeClientProcessId and GetNamedPipeServerProcessId; nothing on
  // failure. Wine answers 0.
  virtual std::optional<std::uint32_t> client_process_id(Handle pipe) = 0;
  virtual std::optional<std::uint32_t> server_process_id(Handle pipe) = 0;
  // The client's token, read while impersonating it
  // (ImpersonateNamedPipeClient, which needs a read from the pipe first,
  // then OpenThreadToken and RevertToSelf); nothing when it cannot be read.
  virtual std::optional<TokenUser> client_user(Handle pipe) = 0;
  // This process's token.
  virtual std::optional<TokenUser> own_user() = 0;
  // The owner in the pipe's security descriptor (GetSecurityInfo).
  virtual std::optional<std::string> pipe_owner(Handle pipe) = 0;
  // LookupAccountSidW: "DOMAIN\name", or "name" where there is no domain.
  // It may wait on a domain controller.
  virtual std::optional<std::string> account_name(const std::string& sid) = 0;
};

// The real calls (Windows build only).
PipeApi& system_pipe_api();

}  // namespace nocto::win32
