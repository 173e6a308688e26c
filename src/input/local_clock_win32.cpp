#include "input/time_spec.hpp"

namespace nocto {

namespace {

// Interim: the Windows local clock is not part of this build yet; say so
// rather than guess a time.
class Win32LocalClock final : public LocalClock {
 public:
  Result<std::uint32_t, std::string> seconds_since_midnight() override {
    return make_err(std::string("the local clock is not available in this build"));
  }
};

}  // namespace

LocalClock& system_local_clock() {
  static Win32LocalClock clock;
  return clock;
}

}  // namespace nocto
