#pragma once

// The Windows idle inhibitor: a power request, or the thread's execution
// state where there is none, over a seam (portable logic, tested on every
// platform).

#include "os/session/idle_inhibitor.hpp"

#include <cstdint>
#include <string>

namespace nocto {

namespace win32 {

// Values of the Windows headers for SetThreadExecutionState.
inline constexpr std::uint32_t kEsSystemRequired = 0x00000001;
inline constexpr std::uint32_t kEsContinuous = 0x80000000;

// The power-request calls and SetThreadExecutionState, as a seam.
class ExecutionStateApi {
 public:
  virtual ~ExecutionStateApi() = default;
  // SetThreadExecutionState: returns the previous state, or 0 on failure.
  virtual std::uint32_t set_thread_execution_state(std::uint32_t flags) = 0;
  // PowerCreateRequest with the reason as a simple string: the request's
  // handle, or 0 on failure.
  virtual std::uintptr_t create_power_request(const std::u16string& reason) = 0;
  // PowerSetRequest(request, PowerRequestSystemRequired): false on failure.
  virtual bool set_system_required(std::uintptr_t request) = 0;
  // PowerClearRequest(request, PowerRequestSystemRequired).
  virtual void clear_system_required(std::uintptr_t request) = 0;
  // CloseHandle on the request.
  virtual void close_power_request(std::uintptr_t request) = 0;
};

}  // namespace win32

// Holds off idle sleep through a power request that says why ("powercfg
// /requests" lists it with that text); where Windows refuses one, through
// the thread's execution state, "system required" until released. Both may
// be tied to the thread that asks: release from the same thread. The display
// requirement is left alone, so the screen may still turn off.
class WindowsIdleInhibitor final : public IdleInhibitor {
 public:
  explicit WindowsIdleInhibitor(win32::ExecutionStateApi& api) : api_(api) {}
  ~WindowsIdleInhibitor() override { release(); }
  WindowsIdleInhibitor(const WindowsIdleInhibitor&) = delete;
  WindowsIdleInhibitor& operator=(const WindowsIdleInhibitor&) = delete;

  Status<std::string> hold(const std::string& why) override;
  void release() override;

 private:
  win32::ExecutionStateApi& api_;
  // The power request held, or 0.
  std::uintptr_t request_ = 0;
  bool execution_state_held_ = false;
};

}  // namespace nocto
