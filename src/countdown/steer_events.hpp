#pragma once

// Who steered a countdown, and the hook where the trail of what happened to
// it is kept: the countdown tells it, whoever listens records it.

#include <chrono>
#include <cstdint>
#include <string>

namespace nocto {

struct Steerer {
  enum class Via : std::uint8_t {
    // Ctrl+C, or a signal that stands for it, at the countdown's console.
    console,
    // Another process, over the countdown's endpoint.
    endpoint,
    // A button of the last-minute notice.
    notice,
  };
  Via via = Via::console;
  // For the endpoint: the caller's process and user.
  std::uint32_t pid = 0;
  std::string user;
};

// Told of each change made to a countdown from outside its loop. Every
// function does nothing unless overridden.
class SteerEvents {
 public:
  virtual ~SteerEvents() = default;
  virtual void cancelled(const Steerer& by) { (void)by; }
  virtual void postponed(const Steerer& by, std::chrono::seconds length) {
    (void)by;
    (void)length;
  }
  // A caller that may not steer this countdown asked to.
  virtual void refused(const Steerer& by) { (void)by; }
};

}  // namespace nocto
