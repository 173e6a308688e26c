#include "os/time/monotonic_clock.hpp"

#include "os/errors/errno_text.hpp"

#include <cerrno>
#include <time.h>

namespace nocto {

namespace {

using std::chrono::nanoseconds;

[[gnu::hot]] Result<nanoseconds, std::string> read_clock(clockid_t id) {
  timespec ts{};
  if (::clock_gettime(id, &ts) != 0) {
    return make_err("Could not read the monotonic clock: " + errno_text(errno));
  }
  return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

// CLOCK_BOOTTIME keeps counting while the machine is suspended, so a wait
// ends at the same moment whether or not the machine slept in between, and
// setting the wall clock does not move it. Where it cannot be read (a kernel
// older than 2.6.39, a sandbox that filters it) CLOCK_MONOTONIC stands in:
// a wait then stretches by the time the machine slept, and a sleep cannot be
// told apart from being awake.
class BootTimeClock final : public MonotonicClock {
 public:
  BootTimeClock() : total_(read_clock(CLOCK_BOOTTIME) ? CLOCK_BOOTTIME : CLOCK_MONOTONIC) {}

  // For what only paces redraws, the last reading that could be taken.
  [[gnu::hot]] nanoseconds now() override {
    if (Result<nanoseconds, std::string> reading = read()) {
      last_ = reading.value();
    }
    return last_;
  }

  [[gnu::hot]] Result<nanoseconds, std::string> read() override { return read_clock(total_); }
  // CLOCK_MONOTONIC stands still while the machine is suspended.
  [[gnu::hot]] Result<nanoseconds, std::string> read_awake() override {
    return read_clock(CLOCK_MONOTONIC);
  }

  void sleep_for(nanoseconds duration) override {
    Result<nanoseconds, std::string> start = read();
    if (!start) {
      // Nothing to measure the wait against: the system's relative sleep
      // still waits, rather than return at once to a caller that may loop.
      timespec ts{static_cast<time_t>(duration.count() / 1'000'000'000),
                  static_cast<long>(duration.count() % 1'000'000'000)};
      while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
      }
      return;
    }
    (void)sleep_until(start.value() + duration);
  }

  [[gnu::hot]] Status<std::string> sleep_until(nanoseconds deadline) override {
    // An absolute deadline, so that a signal (Ctrl+C) that interrupts the
    // sleep does not stretch it when it is resumed.
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(deadline.count() % 1'000'000'000);
    if (deadline.count() < 0) {
      return Ok{};
    }
    for (;;) {
      const int error = ::clock_nanosleep(total_, TIMER_ABSTIME, &ts, nullptr);
      if (error == 0) {
        return Ok{};
      }
      if (error != EINTR) {
        return make_err("Could not wait on the monotonic clock: " + errno_text(error));
      }
    }
  }

 private:
  clockid_t total_;
  nanoseconds last_{0};
};

}  // namespace

MonotonicClock& system_monotonic_clock() {
  static BootTimeClock clock;
  return clock;
}

}  // namespace nocto
