#pragma once

// The exit statuses a run ends with, shared by the command line (help and
// usage errors) and the run driver.

namespace nocto {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
// The command line was refused.
inline constexpr int kExitUsage = 2;

}  // namespace nocto
