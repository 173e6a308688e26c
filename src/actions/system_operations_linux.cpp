#include "actions/system_operations.hpp"

#include "actions/flush.hpp"
#include "actions/logind_power.hpp"
#include "actions/mount_volumes.hpp"

#include <memory>
#include <utility>

namespace nocto {

namespace {

// Power actions go to systemd-logind; the flush writes out every mounted
// file system that lives on a block device.
class LinuxOperations final : public SystemOperations {
 public:
  // logind takes no reason with a power call: the trail has the plan.
  Status<std::string> execute_power_action(PowerAction action, std::string_view) override {
    const std::unique_ptr<LogindBus> bus = make_system_logind_bus();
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
