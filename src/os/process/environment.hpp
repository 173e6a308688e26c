#pragma once

// Read access to the process environment.

#include <optional>
#include <string>
#include <string_view>

namespace nocto {

// Read access to the process environment (only the colour variables are read).
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or nothing when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The environment of this process.
const Environment& process_environment();

}  // namespace nocto
