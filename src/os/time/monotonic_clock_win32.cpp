#include "os/time/monotonic_clock.hpp"

#include "base/unique_resource.hpp"
#include "os/time/windows_performance_counter.hpp"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace nocto {

namespace {

using std::chrono::nanoseconds;

struct TimerHandlePolicy {
  using Value = HANDLE;
  static Value invalid() { return nullptr; }
  static void close(Value handle) { (void)CloseHandle(handle); }
};

// The performance counter: monotonic, keeps counting while the machine
// sleeps, and is not moved by changes of the wall clock.
class PerformanceCounterClock final : public MonotonicClock {
 public:
  PerformanceCounterClock() {
    LARGE_INTEGER frequency{};
    // Cannot fail on Windows XP and later; the frequency is fixed at boot.
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    // A timer that fires to a fraction of a millisecond (Windows 10 1803 and
    // later); Sleep and the plain timers fire on the system's tick, every
    // 15.6 ms. Where there is none, Sleep stands in.
    timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS));
  }

  [[gnu::hot]] nanoseconds now() override {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return performance_counter_to_ns(counter.QuadPart, frequency_);
  }

  // The unbiased interrupt time leaves out the time spent asleep or
  // hibernating; it counts in units of 100 ns.
  [[gnu::hot]] Result<nanoseconds, std::string> read_awake() override {
    ULONGLONG units = 0;
    QueryUnbiasedInterruptTime(&units);
    return nanoseconds(static_cast<std::int64_t>(units) * 100);
  }

  void sleep_for(nanoseconds duration) override { (void)sleep_until(now() + duration); }

  [[gnu::hot]] Status<std::string> sleep_until(nanoseconds deadline) override {
    // A timer may fire a little before the counter has reached the deadline:
    // wait again for what is left until it has.
    for (;;) {
      const nanoseconds left = deadline - now();
      if (left <= nanoseconds::zero()) {
        return Ok{};
      }
      if (!wait_on_timer(left)) {
        const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        Sleep(static_cast<DWORD>(millis < 0x7FFFFFFF ? millis : 0x7FFFFFFF));
      }
    }
  }

 private:
  // Waits left (rounded up to the timer's 100 ns) on the high-resolution
  // timer; false when there is none or it failed.
  [[gnu::hot]] bool wait_on_timer(nanoseconds left) {
    if (!timer_) {
      return false;
    }
    LARGE_INTEGER due{};
    // Negative: relative to now, in units of 100 ns.
    due.QuadPart = -((left.count() + 99) / 100);
    if (!SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE)) {
      return false;
    }
    return WaitForSingleObject(timer_.get(), INFINITE) == WAIT_OBJECT_0;
  }

  std::int64_t frequency_ = 1;
  UniqueResource<TimerHandlePolicy> timer_;
};

}  // namespace

MonotonicClock& system_monotonic_clock() {
  static PerformanceCounterClock clock;
  return clock;
}

}  // namespace nocto
