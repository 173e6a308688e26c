#pragma once

// Connecting to a Unix stream socket within a deadline (POSIX builds only).

#include "base/result.hpp"
#include "os/posix/unique_fd.hpp"

#include <chrono>
#include <string_view>

namespace nocto {

// A new stream socket, non-blocking and closed on exec, connected to the
// socket at path (a name in Linux's abstract namespace when abstract), or
// the errno of the failure: ETIMEDOUT once deadline has passed,
// ENAMETOOLONG for a name that does not fit. A listener whose backlog is
// full is asked again every 10 ms until the deadline.
Result<UniqueFd, int> connect_unix_stream(std::string_view path, bool abstract,
                                          std::chrono::steady_clock::time_point deadline);

}  // namespace nocto
