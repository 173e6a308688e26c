#pragma once

// The commands that reach a running countdown instead of starting one:
// --status [--json], --cancel [PID], --postpone MINUTES [PID], --version.

#include "base/result.hpp"
#include "cli/command_line.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nocto {

// The most --postpone takes at once: a year of minutes.
inline constexpr std::uint64_t kMaxPostponeMinutes = 366ULL * 24 * 60;

struct SteerCommand {
  enum class Kind : std::uint8_t { status, cancel, postpone, version };
  Kind kind = Kind::status;
  // --status --json.
  bool json = false;
  // The countdown's process, when named.
  std::optional<std::uint32_t> pid;
  // --postpone: 1 to kMaxPostponeMinutes.
  std::uint64_t minutes = 0;
  friend bool operator==(const SteerCommand&, const SteerCommand&) = default;
};

// Nothing when words name none of these commands (the countdown's own
// command line, parsed as before); otherwise the command, or the help
// request or the error that ends the run. A command stands alone: its own
// option words and values only.
std::optional<Result<SteerCommand, CommandLineExit>> parse_steer_command(
    const std::vector<std::string>& words);

}  // namespace nocto
