/*
 * Calls wake on the calling thread before it answers; logoff skips that call.
 */
#include "os/ctrl_c/windows_control_event.hpp"

namespace nocto {

bool on_console_control_event(std::uint32_t event, void (*wake)()) {
  if (event != kCtrlLogoffEvent) {
    wake();
  }
  return true;
}

}  // namespace nocto
