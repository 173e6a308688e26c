/*
 * Binds the portable Windows power and volume logic to the real Win32 interfaces, keeping no state
 * between calls, so nothing the check learns reaches the later execution.
 */
#include "actions/system_operations.hpp"

#include "actions/flush.hpp"
#include "actions/windows_power.hpp"
#include "actions/windows_volumes.hpp"
#include "os/mounts/windows_volume_api.hpp"
#include "os/session/windows_power_api.hpp"

namespace nocto {

namespace {

class WindowsOperations final : public SystemOperations {
 public:
  Preflight check_power_action(const ActionPlan& plan) override {
    // A forced plan skips the signed-in users check, so execution must get the same force value.
    return check_windows_power_action(win32::system_power_api(), plan);
  }
  Status<std::string> execute_power_action(PowerAction action, bool force,
                                           std::string_view reason) override {
    return execute_windows_power_action(win32::system_power_api(), action, force, reason);
  }
  Status<std::string> flush_file_system(OutputStream& out) override {
    WindowsVolumeFlusher flusher(win32::system_volume_api());
    return flush_volumes(flusher, out);
  }
};

}  // namespace

SystemOperations& system_operations() {
  // Built on the first call and shared by every caller, who must not delete it.
  static WindowsOperations operations;
  return operations;
}

}  // namespace nocto
