#pragma once

// The exit statuses a run ends with, shared by the command line (help and
// usage errors) and the run driver.

namespace nocto {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
// The command line was refused; for a command that steers a countdown, also
// a request the countdown could not take.
inline constexpr int kExitUsage = 2;
// A command that steers a countdown found none it could reach.
inline constexpr int kExitNothingPending = 3;
// The countdown, or the command itself, refused: another user's countdown,
// or several pending where one was meant.
inline constexpr int kExitRefused = 4;

}  // namespace nocto
