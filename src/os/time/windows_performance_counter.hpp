#pragma once

// Performance-counter ticks to nanoseconds without overflow (portable logic).

#include <chrono>
#include <cstdint>

namespace nocto {

// A performance-counter reading (QueryPerformanceCounter) in nanoseconds, at
// the counter's frequency (QueryPerformanceFrequency, ticks per second).
// Whole seconds and the remainder are converted apart, so the product never
// overflows: ticks * 10^9 would after a few weeks of uptime at 10 MHz.
constexpr std::chrono::nanoseconds performance_counter_to_ns(std::int64_t ticks,
                                                             std::int64_t frequency) {
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  return std::chrono::nanoseconds((ticks / frequency) * kNanosPerSecond +
                                  (ticks % frequency) * kNanosPerSecond / frequency);
}

}  // namespace nocto
