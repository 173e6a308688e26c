#include "console/countdown_service.hpp"

namespace nocto {

namespace {

// Interim: the countdown is not part of this build yet; say so rather than
// pretend to have waited.
class UnavailableCountdown final : public CountdownService {
 public:
  Result<RunningFlag, std::string> install_cancel_handler() override {
    return make_err(std::string("the countdown is not available in this build"));
  }
  bool run_countdown(const Schedule&, bool, const std::atomic<bool>&) override { return false; }
};

}  // namespace

CountdownService& system_countdown_service(OutputStream&, OutputStream&, const Environment&,
                                           MonotonicClock&) {
  static UnavailableCountdown service;
  return service;
}

}  // namespace nocto
