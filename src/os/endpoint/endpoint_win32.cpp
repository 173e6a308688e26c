#include "os/endpoint/endpoint.hpp"

#include "os/process/held_process_handle.hpp"
#include "os/time/monotonic_clock.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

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

  // One wait on the awaited processes, the wake-up and the time left.
  Result<WaitEnd, std::string> wait_until(std::chrono::nanoseconds deadline, EndpointRequest&,
                                          std::span<HeldProcess* const> awaited,
                                          std::vector<std::size_t>& ended) override {
    ended.clear();
    DWORD timeout = INFINITE;
    if (deadline != kNoDeadline) {
      MonotonicClock& clock = system_monotonic_clock();
      Result<std::chrono::nanoseconds, std::string> now = clock.read();
      if (!now) {
        return make_err(std::move(now).error());
      }
      if (now.value() >= deadline) {
        return WaitEnd::due;
      }
      if (wake_ == nullptr && awaited.empty()) {
        clock.sleep_for(deadline - now.value());
        return WaitEnd::due;
      }
      // Rounded up, so that the wait does not end before the deadline by
      // the wait's own clock; the countdown reads its clock again anyway.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now.value()).count();
      timeout = static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
    }
    std::vector<HANDLE> handles;
    handles.reserve(awaited.size() + 1);
    for (HeldProcess* process : awaited) {
      handles.push_back(reinterpret_cast<HANDLE>(held_process_waitable(*process)));
    }
    if (wake_ != nullptr) {
      handles.push_back(wake_);
    }
    if (handles.empty()) {
      return make_err(std::string("Could not wait: nothing to wait on"));
    }
    const DWORD result =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    if (result == WAIT_TIMEOUT) {
      return WaitEnd::due;
    }
    if (result >= WAIT_OBJECT_0 + awaited.size() && result < WAIT_OBJECT_0 + handles.size()) {
      return WaitEnd::woken;
    }
    if (result >= handles.size()) {
      return make_err(std::string("Could not wait on the awaited processes"));
    }
    for (std::size_t i = 0; i < awaited.size(); ++i) {
      if (WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) {
        ended.push_back(i);
      }
    }
    return WaitEnd::process_ended;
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
