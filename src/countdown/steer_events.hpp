#pragma once

// Who steered a countdown, and the hook where the trail of what happened to
// it is kept: the countdown tells it, whoever listens records it.

#include "domain/steerer.hpp"

#include <chrono>

namespace nocto {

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
  // The processes the countdown waited for (--after) have all ended, and it
  // starts counting now. Not told when the wait ends any other way.
  virtual void processes_ended() {}
};

}  // namespace nocto
