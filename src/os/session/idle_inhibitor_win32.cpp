#include "os/session/idle_inhibitor.hpp"

#include "os/session/windows_idle_inhibitor.hpp"

#include <windows.h>

namespace nocto {

namespace {

static_assert(win32::kEsSystemRequired == ES_SYSTEM_REQUIRED);
static_assert(win32::kEsContinuous == ES_CONTINUOUS);

class SystemExecutionStateApi final : public win32::ExecutionStateApi {
 public:
  std::uint32_t set_thread_execution_state(std::uint32_t flags) override {
    return SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
  }

  std::uintptr_t create_power_request(const std::u16string& reason) override {
    // Windows copies the text while it creates the request.
    std::wstring text(reason.begin(), reason.end());
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = text.data();
    const HANDLE request = PowerCreateRequest(&context);
    if (request == INVALID_HANDLE_VALUE || request == nullptr) {
      return 0;
    }
    return reinterpret_cast<std::uintptr_t>(request);
  }

  bool set_system_required(std::uintptr_t request) override {
    return PowerSetRequest(reinterpret_cast<HANDLE>(request), PowerRequestSystemRequired) != FALSE;
  }

  void clear_system_required(std::uintptr_t request) override {
    (void)PowerClearRequest(reinterpret_cast<HANDLE>(request), PowerRequestSystemRequired);
  }

  void close_power_request(std::uintptr_t request) override {
    (void)CloseHandle(reinterpret_cast<HANDLE>(request));
  }
};

}  // namespace

// Never destroyed: a hold asked for on a thread of its own may still be under
// way while static objects are torn down after main has returned.
IdleInhibitor& system_idle_inhibitor() {
  static SystemExecutionStateApi& api = *new SystemExecutionStateApi;
  static WindowsIdleInhibitor& inhibitor = *new WindowsIdleInhibitor(api);
  return inhibitor;
}

}  // namespace nocto
