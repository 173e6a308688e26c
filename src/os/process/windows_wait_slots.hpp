#pragma once

// How many processes one wait on Windows can watch: WaitForMultipleObjects
// takes at most 64 handles (MAXIMUM_WAIT_OBJECTS), and the countdown's one
// wait (os/endpoint) keeps some of them for itself. Portable, so that both
// rooms and their tests read the same numbers.

#include <cstddef>

namespace nocto {

inline constexpr std::size_t kWindowsWaitSlots = 64;
// The countdown's wait: the wake-up, two timers and the pipe's event.
inline constexpr std::size_t kCountdownWaitOwnSlots = 4;
// What is left for the processes named by --after.
inline constexpr std::size_t kWindowsAwaitedCapacity = kWindowsWaitSlots - kCountdownWaitOwnSlots;

}  // namespace nocto
