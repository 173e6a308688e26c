/*
 * Hands out one process-wide LocalClock, built on first use, whose query answers with an error
 * message instead of a time.
 */
#include "input/time_spec.hpp"

namespace nocto {

namespace {

// Interim: not written yet.
class PosixLocalClock final : public LocalClock {
 public:
  Result<std::uint32_t, std::string> seconds_since_midnight() override {
    return make_err(std::string("not implemented"));
  }
};

}  // namespace

LocalClock& system_local_clock() {
  static PosixLocalClock clock;
  return clock;
}

}  // namespace nocto
