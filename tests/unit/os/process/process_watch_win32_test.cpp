#include "os/process/process_watch.hpp"

#include "os/process/held_process_handle.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace nocto {
namespace {

// What another wait takes beside its own handles: the HANDLE of the process
// held, which names that process and is not signalled while it runs. This
// process holds itself, the one process certain to run throughout.
TEST(Win32ProcessWatch, TheWaitableOfAHeldProcessIsItsHandle) {
  ProcessWatch& watch = system_process_watch();
  Result<std::unique_ptr<HeldProcess>, ProcessHoldError> held = watch.hold_id(watch.own_id());
  ASSERT_TRUE(held.ok()) << held.error().reason;
  auto* const handle = reinterpret_cast<HANDLE>(held_process_waitable(*held.value()));
  EXPECT_EQ(::GetProcessId(handle), ::GetCurrentProcessId());
  EXPECT_EQ(::WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(held.value()->name().empty());
}

}  // namespace
}  // namespace nocto
