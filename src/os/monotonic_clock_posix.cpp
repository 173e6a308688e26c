#include <time.h>

#include <cerrno>

#include "os/monotonic_clock.hpp"

namespace nocto {

namespace {

// CLOCK_BOOTTIME keeps counting while the machine is suspended, so a wait
// ends at the same moment whether or not the machine slept in between, and
// setting the wall clock does not move it.
class BootTimeClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() override { return read(CLOCK_BOOTTIME); }

  // CLOCK_MONOTONIC stands still while the machine is suspended.
  std::chrono::nanoseconds awake_now() override { return read(CLOCK_MONOTONIC); }

  void sleep_for(std::chrono::nanoseconds duration) override {
    // An absolute deadline, so that a signal (Ctrl+C) that interrupts the
    // sleep does not stretch it when it is resumed.
    const std::chrono::nanoseconds deadline = now() + duration;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(deadline.count() % 1'000'000'000);
    while (::clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }

 private:
  static std::chrono::nanoseconds read(clockid_t id) {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
};

}  // namespace

MonotonicClock& system_monotonic_clock() {
  static BootTimeClock clock;
  return clock;
}

}  // namespace nocto
