#include "system/system_operations.hpp"

namespace nocto {

namespace {

// Interim: power actions and the flush are not part of this build yet; say so
// rather than pretend to have acted.
class UnavailableOperations final : public SystemOperations {
 public:
  Status<std::string> execute_power_action(PowerAction) override {
    return make_err(std::string("power actions are not available in this build"));
  }
  Status<std::string> flush_file_system(OutputStream&) override {
    return make_err(std::string("\nFailed to flush any drives"));
  }
};

}  // namespace

SystemOperations& system_operations() {
  static UnavailableOperations operations;
  return operations;
}

}  // namespace nocto
