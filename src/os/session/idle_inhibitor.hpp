#pragma once

// Holding off the machine's idle sleep while a countdown runs.

#include "base/result.hpp"

#include <string>

namespace nocto {

// Holds off the machine's idle sleep while a countdown runs, so that it is
// awake when the countdown ends. Only idle sleep: a sleep the user asks for
// (lid, power button, menu) still happens, and the display may still turn off.
class IdleInhibitor {
 public:
  virtual ~IdleInhibitor() = default;
  // Starts holding off idle sleep; why says what for, where the system shows
  // it. On failure the reason, and nothing is held.
  virtual Status<std::string> hold(const std::string& why) = 0;
  // Stops holding it off; does nothing when nothing is held.
  virtual void release() = 0;
};

// This machine's idle inhibitor.
IdleInhibitor& system_idle_inhibitor();

}  // namespace nocto
