#include "os/console_modes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fakes.hpp"

namespace nocto {
namespace {

using testing::FakeConsoleApi;
using Calls = std::vector<std::string>;

std::string set(StdHandle handle, std::uint32_t mode) {
  return "set_console_mode " + std::to_string(static_cast<int>(handle)) + " " +
         std::to_string(mode);
}

class RestoringConsole : public ::testing::Test {
 protected:
  RestoringConsole() {
    system.modes = {
        {StdHandle::input, 0x01F7}, {StdHandle::output, 0x0003}, {StdHandle::error, 0x0003}};
  }

  FakeConsoleApi system;
  RestoringConsoleApi console{system};
};

// Escape sequences switched on for both output handles are switched off again,
// the latest change first, each to the mode it had before Nocto's first change.
TEST_F(RestoringConsole, PutsBackTheModesFromBeforeTheFirstChange) {
  EXPECT_TRUE(console.set_console_mode(StdHandle::error, 0x0007));
  EXPECT_TRUE(console.set_console_mode(StdHandle::output, 0x0007));
  EXPECT_TRUE(console.set_console_mode(StdHandle::error, 0x000F));
  system.calls.clear();
  console.restore_console_modes();
  EXPECT_EQ(system.calls, (Calls{set(StdHandle::output, 0x0003), set(StdHandle::error, 0x0003)}));
  EXPECT_EQ(system.modes[StdHandle::output], 0x0003u);
  EXPECT_EQ(system.modes[StdHandle::error], 0x0003u);
  // Once put back, there is nothing left to do.
  system.calls.clear();
  console.restore_console_modes();
  EXPECT_TRUE(system.calls.empty());
}

TEST_F(RestoringConsole, RemembersNothingThatWasNotChanged) {
  // Already the mode asked for.
  EXPECT_TRUE(console.set_console_mode(StdHandle::output, 0x0003));
  // Put back by its owner, the input mode needs nothing more.
  EXPECT_TRUE(console.set_console_mode(StdHandle::input, 0x01B7));
  EXPECT_TRUE(console.set_console_mode(StdHandle::input, 0x01F7));
  // Refused by the console.
  system.set_mode_succeeds = false;
  EXPECT_FALSE(console.set_console_mode(StdHandle::error, 0x0007));
  system.set_mode_succeeds = true;
  system.calls.clear();
  console.restore_console_modes();
  EXPECT_TRUE(system.calls.empty());
}

TEST_F(RestoringConsole, PassesReadsOnUnchanged) {
  EXPECT_EQ(console.console_mode(StdHandle::input), 0x01F7u);
  system.modes.erase(StdHandle::output);
  EXPECT_EQ(console.console_mode(StdHandle::output), std::nullopt);
  EXPECT_TRUE(console.set_cursor_position({1, 2}));
  EXPECT_EQ(system.calls, (Calls{"move 1,2"}));
}

}  // namespace
}  // namespace nocto
