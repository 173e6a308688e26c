#pragma once

// Who stepped into a countdown from outside its loop: the countdown acts on
// it, the trail names it.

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

  friend bool operator==(const Steerer&, const Steerer&) = default;
};

}  // namespace nocto
