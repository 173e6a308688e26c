/*
 * Looks variables up with getenv, through one object made at the first call.
 */
#include "os/process/environment.hpp"

#include <cstdlib>
#include <string>

namespace nocto {

namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // The copy supplies the terminating NUL that a string_view may lack. A set but empty variable
    // gives an empty string, not nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  }
};

}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment env;
  return env;
}

}  // namespace nocto
