#pragma once

// The datagram that syslog(3) sends to the log socket, built without a
// system call so that it is tested on every platform.

#include "os/trail/trail.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

// Where the log's socket is unless NOCTO_LOG_SOCKET names another (the tests
// point it at one of their own, or at none).
inline constexpr std::string_view kDefaultLogSocket = "/dev/log";
inline constexpr std::string_view kLogSocketVariable = "NOCTO_LOG_SOCKET";

// The identity every line carries.
inline constexpr std::string_view kTrailIdentity = "nocto";

// The priority of a line: the user facility with the level's severity
// (notice 5, warning 4, error 3), as <PRI> counts it.
std::uint32_t syslog_priority(TrailLevel level);

// The local time as syslog(3) writes it, "Dec 18 04:05:09" (the day padded
// with a space to two columns). month is 1 to 12.
struct SyslogTime {
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

// "<13>Dec 18 04:05:09 nocto[4242]: " and the line, in the form syslog(3)
// sends. Control characters in the line (a line feed in an error text, an
// escape) become spaces: one event is one line in the log.
std::string syslog_datagram(TrailLevel level, const SyslogTime& time, std::uint32_t pid,
                            std::string_view line);

}  // namespace nocto
