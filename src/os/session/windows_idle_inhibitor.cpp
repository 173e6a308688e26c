/*
 * Keeps Windows from going to sleep when idle, by a power request or, if that cannot be created or
 * set, by the thread's execution state. The members record which of the two is held, and release
 * undoes just that one.
 */
#include "os/session/windows_idle_inhibitor.hpp"

#include "base/utf16.hpp"

namespace nocto {

Status<std::string> WindowsIdleInhibitor::hold(const std::string& why) {
  // Ends an earlier hold first; otherwise its request handle would be overwritten and never
  // closed.
  release();
  if (const std::uintptr_t request = api_.create_power_request(utf8_to_utf16(why)); request != 0) {
    if (api_.set_system_required(request)) {
      request_ = request;
      return Ok{};
    }
    api_.close_power_request(request);
  }
  // The execution state carries no reason; Windows names the process in
  // "powercfg /requests" instead.
  if (api_.set_thread_execution_state(win32::kEsContinuous | win32::kEsSystemRequired) == 0) {
    return make_err(std::string("SetThreadExecutionState failed"));
  }
  execution_state_held_ = true;
  return Ok{};
}

void WindowsIdleInhibitor::release() {
  if (request_ != 0) {
    api_.clear_system_required(request_);
    api_.close_power_request(request_);
    request_ = 0;
  }
  if (execution_state_held_) {
    execution_state_held_ = false;
    (void)api_.set_thread_execution_state(win32::kEsContinuous);
  }
}

}  // namespace nocto
