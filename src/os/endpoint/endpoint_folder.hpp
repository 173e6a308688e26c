#pragma once

// Where a user's countdowns listen on a POSIX system, and how an endpoint's
// name gives its process: portable rules, the system calls are the caller's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

// $XDG_RUNTIME_DIR/nocto when the variable names an absolute folder; without
// it (cron, a service), /run/user/UID/nocto when that runtime folder is the
// user's own (run_user_is_own), and /tmp/nocto-UID otherwise. The last is
// used only when it is a folder of the user's own that nobody else may
// enter, which the caller checks.
std::string endpoint_folder(const std::optional<std::string>& xdg_runtime_dir, std::uint32_t uid,
                            bool run_user_is_own);

// "/run/user/UID".
std::string run_user_folder(std::uint32_t uid);

// "PID.sock".
std::string endpoint_file_name(std::uint32_t pid);
// The process of an endpoint's file name: digits without a leading zero and
// ".sock"; nothing for any other name.
std::optional<std::uint32_t> endpoint_file_pid(std::string_view name);

// Whether a caller running as peer_uid may steer a countdown of own_uid: the
// same user, or root.
bool endpoint_peer_trusted(std::uint32_t peer_uid, std::uint32_t own_uid);

}  // namespace nocto
