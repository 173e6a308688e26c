#pragma once

// What the console control handler does with each event (portable logic about
// the Windows console's Ctrl+C).

#include <cstdint>

namespace nocto {

// The console control events (wincon.h) that a console control handler is
// called with.
inline constexpr std::uint32_t kCtrlCEvent = 0;
inline constexpr std::uint32_t kCtrlBreakEvent = 1;
inline constexpr std::uint32_t kCtrlCloseEvent = 2;
inline constexpr std::uint32_t kCtrlLogoffEvent = 5;
inline constexpr std::uint32_t kCtrlShutdownEvent = 6;

// The console control handler's whole work: wake the Ctrl+C watcher for every
// event but logoff, and report every event handled (TRUE), so that Ctrl+C and
// Ctrl+Break do not end the process.
//
// Logoff is left alone: Windows sends it only to processes outside the
// interactive session (a countdown that Task Scheduler started as SYSTEM,
// say), it does not tell whose session ends, and interactive processes have
// already been ended when it comes. Another user's logoff must not cancel the
// countdown.
bool on_console_control_event(std::uint32_t event, void (*wake)());

}  // namespace nocto
