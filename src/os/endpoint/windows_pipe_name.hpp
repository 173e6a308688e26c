#pragma once

// The names of the countdowns' named pipes on Windows, and how a client finds
// a user's countdowns by them: portable rules, over the seam of
// windows_pipe_api.hpp.
//
// A countdown of process PID run by the user with SID S listens on
// \\.\pipe\nocto-S-PID, for example
// \\.\pipe\nocto-S-1-5-21-1004336348-1177238915-682003330-1001-4242. The
// pipe namespace is the machine's, one for every user and session: the SID
// keeps one user's countdowns apart from another's, and a client lists only
// its own user's.

#include "os/endpoint/endpoint.hpp"
#include "os/endpoint/windows_pipe_api.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// The environment variable that replaces "nocto" as the names' first word,
// so that a test reaches only the countdowns it started.
inline constexpr std::string_view kPipeBaseVariable = "NOCTO_PIPE_PREFIX";

// The names' first word: "nocto", or the value of NOCTO_PIPE_PREFIX when it is
// set. A value that is empty, longer than 64 characters or holds anything but
// ASCII letters, digits, '-', '_' and '.' is refused with the reason: it
// must never fall back to the names a person's countdowns use.
Result<std::string, std::string> pipe_name_base(const std::optional<std::string>& variable);

// Whether text is a SID as the system writes it: "S-1-" followed by numbers
// joined by '-'.
bool sid_text_ok(std::string_view sid);

// "BASE-SID-": how the names of one user's countdowns begin.
std::string pipe_name_prefix(std::string_view base, std::string_view user_sid);
// "\\.\pipe\PREFIXPID".
std::string pipe_path(std::string_view prefix, std::uint32_t pid);
// The process of a pipe's name (without "\\.\pipe\") that begins with prefix,
// in any letter case as Windows compares pipe names, followed by the process
// id in decimal without a leading zero; nothing for any other name.
std::optional<std::uint32_t> pipe_name_pid(std::string_view name, std::string_view prefix);

// The countdowns whose pipes begin with prefix, by process id: from the list
// of the machine's pipes where the system gives one, and where it does not
// (Wine), by asking for the pipe of every running process.
std::vector<FoundEndpoint> find_pipe_endpoints(win32::PipeApi& api, std::string_view prefix);

}  // namespace nocto
