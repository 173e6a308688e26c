#pragma once

// The times of the countdown's one wait on Windows, in the units the system
// takes them: the due times of its two waitable timers, and the timeout that
// drops a client which has sent nothing. Portable, tested on every platform.
//
// A timer that counts relative time counts only the time the machine is
// awake (Windows 8 and later), so that alone it would end the wait late by
// however long the machine slept; one set to an instant of the system's
// (UTC) clock fires at wake-up when the instant passed in its sleep, but
// follows every change of that clock. The wait sets both and believes
// neither: it ends only once the clock that counts sleep reads the
// deadline.

#include <chrono>
#include <cstdint>
#include <optional>

namespace nocto {

// WaitForMultipleObjects' INFINITE.
inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;
// The longest timeout the wait takes for a client, so that a clock that
// jumps does not leave it waiting long.
inline constexpr std::chrono::milliseconds kLongestClientWait{60'000};

// The due time of a relative timer that must not fire before left has
// passed: negative, in units of 100 ns, rounded up; at least one unit.
std::int64_t relative_due_time(std::chrono::nanoseconds left);

// The due time of an absolute timer, left after now_utc (a FILETIME count of
// 100 ns units since 1601), rounded up; the furthest instant the count holds
// when the sum is past it.
std::int64_t absolute_due_time(std::int64_t now_utc, std::chrono::nanoseconds left);

// The wait's timeout in milliseconds for the earliest deadline of a client,
// by the clock that now was read from: rounded up, never negative, at most
// kLongestClientWait; kWaitForever without one.
std::uint32_t client_wait_milliseconds(std::optional<std::chrono::nanoseconds> earliest,
                                       std::chrono::nanoseconds now);

}  // namespace nocto
