/*
 * Hands out one process-wide idle inhibitor whose execution-state requests go to
 * SetThreadExecutionState, with the portable flag values checked against the Windows headers at
 * compile time.
 */
#include <windows.h>

#include "os/idle_inhibitor.hpp"
#include "os/windows_idle_inhibitor.hpp"

namespace nocto {

namespace {

static_assert(win32::kEsSystemRequired == ES_SYSTEM_REQUIRED);
static_assert(win32::kEsContinuous == ES_CONTINUOUS);

class SystemExecutionStateApi final : public win32::ExecutionStateApi {
 public:
  std::uint32_t set_thread_execution_state(std::uint32_t flags) override {
    return SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
  }
};

}  // namespace

IdleInhibitor& system_idle_inhibitor() {
  // Constructed before the inhibitor that refers to it, and so destroyed after it.
  static SystemExecutionStateApi api;
  static WindowsIdleInhibitor inhibitor(api);
  return inhibitor;
}

}  // namespace nocto
