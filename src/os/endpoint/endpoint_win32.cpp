#include "os/endpoint/endpoint.hpp"

#include "os/time/monotonic_clock.hpp"

#include <windows.h>

#include <algorithm>

namespace nocto {

namespace {

// The named pipe is not built yet: a countdown takes no requests, and its
// wait is one wait on the Ctrl+C wake-up with the time to its deadline.
class Win32CountdownEndpoint final : public CountdownEndpoint {
 public:
  Win32CountdownEndpoint() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  // Nothing to open, and nothing to warn of at every countdown: the
  // commands that would reach it say that they cannot.
  Status<std::string> open(std::size_t) override { return Ok{}; }
  void close() override {}

  Result<WaitEnd, std::string> wait_until(std::chrono::nanoseconds deadline,
                                          EndpointRequest&) override {
    MonotonicClock& clock = system_monotonic_clock();
    Result<std::chrono::nanoseconds, std::string> now = clock.read();
    if (!now) {
      return make_err(std::move(now).error());
    }
    if (now.value() >= deadline) {
      return WaitEnd::due;
    }
    if (wake_ == nullptr) {
      clock.sleep_for(deadline - now.value());
      return WaitEnd::due;
    }
    // Rounded up, so that the wait does not end before the deadline by the
    // wait's own clock; the countdown reads its clock again anyway.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now.value()).count();
    const DWORD timeout = static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
    return WaitForSingleObject(wake_, timeout) == WAIT_OBJECT_0 ? WaitEnd::woken : WaitEnd::due;
  }

  void answer(std::string_view) override {}
  void wake() override {
    if (wake_ != nullptr) {
      SetEvent(wake_);
    }
  }
  std::uint32_t own_pid() override { return GetCurrentProcessId(); }
  std::string own_user() override { return "?"; }

 private:
  // Lives as long as the process.
  HANDLE wake_;
};

class Win32EndpointClient final : public EndpointClient {
 public:
  Result<std::vector<FoundEndpoint>, std::string> list() override {
    return make_err(std::string("Steering a countdown from another process needs Linux for now"));
  }
  Result<std::string, ExchangeFailure> exchange(const FoundEndpoint&, std::string_view,
                                                std::size_t) override {
    return make_err(ExchangeFailure::failed);
  }
};

}  // namespace

CountdownEndpoint& system_countdown_endpoint() {
  static Win32CountdownEndpoint& endpoint = *new Win32CountdownEndpoint;
  return endpoint;
}

EndpointClient& system_endpoint_client() {
  static Win32EndpointClient client;
  return client;
}

}  // namespace nocto
