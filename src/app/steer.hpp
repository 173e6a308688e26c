#pragma once

// The commands that reach a running countdown: --status, --cancel,
// --postpone and --version, over the endpoints of this user's countdowns.

#include "cli/steer_command.hpp"
#include "domain/steer_protocol.hpp"
#include "os/endpoint/endpoint.hpp"
#include "os/process/environment.hpp"
#include "os/terminal/output.hpp"
#include "os/time/local_clock.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace nocto {

struct SteerDependencies {
  OutputStream& out;
  OutputStream& err;
  EndpointClient& client;
  LocalClock& local_clock;
};

// A countdown as --status shows it.
struct ShownCountdown {
  CountdownReport report;
  // The set instant; nothing when the wall clock could not be read.
  std::optional<WallStamp> set;
};

// "2026-12-18 14:30:00" of seconds since the epoch, counted as UTC.
std::string civil_text(std::int64_t seconds, char separator = ' ');
// "+01:00", "-09:30", of an offset in seconds.
std::string offset_text(std::int64_t seconds);

// One line for each countdown: "PID 4242: shutdown at 2026-12-18 14:30:00
// +01:00 (2026-12-18 13:30:00 UTC), 59:59 left, flush no, started by alice".
// While it waits for processes: "PID 4242: shutdown, waiting for ffmpeg
// (4250), then 5:00 left, ..." for a minute count, "..., waiting for ffmpeg
// (4250), at least 59:59 left, ..." for a clock time.
std::string status_text(const std::vector<ShownCountdown>& countdowns);
// One JSON document: {"version": 1, "countdowns": [...]}, one object per
// countdown (the schema is in the README).
std::string status_json(const std::vector<ShownCountdown>& countdowns);

// Runs the command; returns the exit status: 0 done, 1 failed, 2 bad
// request, 3 nothing pending, 4 refused.
int run_steer_command(SteerDependencies& p, const SteerCommand& command);

}  // namespace nocto
