#pragma once

// The trail: one line for each thing that happens to a plan (scheduled,
// postponed, cancelled, missed, executed, failed), kept in the system's own
// log so that whoever looks after the machine can tell later who did what.

#include <cstdint>
#include <string_view>

namespace nocto {

// How the log files a line.
enum class TrailLevel : std::uint8_t {
  notice,
  warning,
  error,
};

class Trail {
 public:
  virtual ~Trail() = default;
  // Hands one line to the log. Never waits on the log and never fails
  // aloud: a log that is missing, full or slow loses the line, and the plan
  // goes on as if it had been kept.
  virtual void record(TrailLevel level, std::string_view line) = 0;
};

// This machine's log: the syslog socket (and so the journal) on Linux, with
// the identity "nocto"; the Application event log on Windows, with the source
// "Nocto".
Trail& system_trail();

}  // namespace nocto
