#include <windows.h>

#include "os/monotonic_clock.hpp"
#include "os/windows_performance_counter.hpp"

namespace nocto {

namespace {

// The performance counter: monotonic, keeps counting while the machine
// sleeps, and is not moved by changes of the wall clock.
class PerformanceCounterClock final : public MonotonicClock {
 public:
  PerformanceCounterClock() {
    LARGE_INTEGER frequency{};
    // Cannot fail on Windows XP and later; the frequency is fixed at boot.
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  }

  std::chrono::nanoseconds now() override {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return performance_counter_to_ns(counter.QuadPart, frequency_);
  }

  // The unbiased interrupt time leaves out the time spent asleep or
  // hibernating; it counts in units of 100 ns.
  std::chrono::nanoseconds awake_now() override {
    ULONGLONG units = 0;
    QueryUnbiasedInterruptTime(&units);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(units) * 100);
  }

  void sleep_for(std::chrono::nanoseconds duration) override {
    // Sleep counts whole milliseconds on the system's timer tick and may wake
    // a little before the counter has reached the deadline: wait again for
    // what is left until it has.
    const std::chrono::nanoseconds deadline = now() + duration;
    for (;;) {
      const std::chrono::nanoseconds left = deadline - now();
      if (left <= std::chrono::nanoseconds::zero()) {
        return;
      }
      const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      Sleep(static_cast<DWORD>(millis < 0x7FFFFFFF ? millis : 0x7FFFFFFF));
    }
  }

 private:
  std::int64_t frequency_ = 1;
};

}  // namespace

MonotonicClock& system_monotonic_clock() {
  static PerformanceCounterClock clock;
  return clock;
}

}  // namespace nocto
