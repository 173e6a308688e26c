#include "actions/system_operations.hpp"

#include "actions/flush.hpp"
#include "actions/logind_power.hpp"
#include "actions/mount_volumes.hpp"
#include "os/session/logind_names.hpp"

#include <memory>
#include <unistd.h>
#include <utility>

namespace nocto {

namespace {

// Power actions go to systemd-logind; the flush writes out every mounted
// file system that lives on a block device.
class LinuxOperations final : public SystemOperations {
 public:
  Preflight check_power_action(const ActionPlan& plan) override {
    const std::unique_ptr<LogindBus> bus = make_system_logind_bus(logind::kCheckTimeout);
    return check_logind_power_action(*bus, plan, ::geteuid() == 0);
  }
  // logind has nothing to force with: root already overrides other
  // programs' inhibitors, and a logoff already ends the session's programs.
  // Nor does it take a reason with a power call: the trail has the plan.
  Status<std::string> execute_power_action(PowerAction action, bool /*force*/,
                                           std::string_view /*reason*/) override {
    const std::unique_ptr<LogindBus> bus = make_system_logind_bus(logind::kCallTimeout);
    return execute_logind_power_action(*bus, action);
  }
  Status<std::string> flush_file_system(OutputStream& out) override {
    MountVolumeFlusher flusher(system_mount_api());
    return flush_volumes(flusher, out);
  }
};

}  // namespace

SystemOperations& system_operations() {
  static LinuxOperations operations;
  return operations;
}

}  // namespace nocto
