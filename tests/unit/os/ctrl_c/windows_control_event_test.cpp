#include "os/ctrl_c/windows_control_event.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

// The console control handler wakes the watcher once for every event but
// logoff, and reports each one handled.
TEST(ConsoleControlEvent, WakesForAllButLogoffAndHandlesAll) {
  static int wakes = 0;
  struct Case {
    std::uint32_t event;
    int expected_wakes;
  };
  for (const Case& c : {Case{kCtrlCEvent, 1}, Case{kCtrlBreakEvent, 1}, Case{kCtrlCloseEvent, 1},
                        Case{kCtrlShutdownEvent, 1}, Case{kCtrlLogoffEvent, 0}}) {
    wakes = 0;
    EXPECT_TRUE(on_console_control_event(c.event, [] { ++wakes; })) << c.event;
    EXPECT_EQ(wakes, c.expected_wakes) << c.event;
  }
}

}  // namespace
}  // namespace nocto
