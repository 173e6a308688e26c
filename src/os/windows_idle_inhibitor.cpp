#include "os/windows_idle_inhibitor.hpp"

namespace nocto {

Status<std::string> WindowsIdleInhibitor::hold(const std::string&) {
  // The execution state carries no reason; Windows names the process in
  // "powercfg /requests" instead.
  if (api_.set_thread_execution_state(win32::kEsContinuous | win32::kEsSystemRequired) == 0) {
    return make_err(std::string("SetThreadExecutionState failed"));
  }
  held_ = true;
  return Ok{};
}

void WindowsIdleInhibitor::release() {
  if (!held_) {
    return;
  }
  held_ = false;
  (void)api_.set_thread_execution_state(win32::kEsContinuous);
}

}  // namespace nocto
