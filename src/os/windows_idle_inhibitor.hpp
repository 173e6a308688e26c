#pragma once

// The Windows idle inhibitor over SetThreadExecutionState, as a seam (portable
// logic, tested on every platform).

#include <cstdint>

#include "os/idle_inhibitor.hpp"

namespace nocto {

namespace win32 {

// Values of the Windows headers for SetThreadExecutionState.
inline constexpr std::uint32_t kEsSystemRequired = 0x00000001;
inline constexpr std::uint32_t kEsContinuous = 0x80000000;

// SetThreadExecutionState, as a seam.
class ExecutionStateApi {
 public:
  virtual ~ExecutionStateApi() = default;
  // Returns the previous state, or 0 on failure.
  virtual std::uint32_t set_thread_execution_state(std::uint32_t flags) = 0;
};

}  // namespace win32

// Holds off idle sleep through the thread's execution state: "system
// required" until released, then back to no requirement. The display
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
  bool held_ = false;
};

}  // namespace nocto
