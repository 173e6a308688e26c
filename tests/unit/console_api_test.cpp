#include "os/console_api.hpp"

#include <gtest/gtest.h>

#include "console_fakes.hpp"

namespace nocto {
namespace {

using testing::FakeConsoleApi;

constexpr const char* kMsysPty = "\\msys-1888ae32e00d56aa-pty0-to-master";

// Standard output by the same rule as standard error (whose cases are in the
// countdown line's tests): the other two handles decide whether a pipe with a
// pseudo-terminal's name is one.
TEST(StandardOutputTerminalFlags, FollowTheOtherHandles) {
  FakeConsoleApi console;
  console.modes[StdHandle::output] = 0x3;
  TerminalFlags flags = terminal_flags(console, StdHandle::output);
  EXPECT_TRUE(flags.terminal && flags.console && !flags.escape_sequences);

  console.modes.clear();
  console.name = kMsysPty;
  flags = terminal_flags(console, StdHandle::output);
  EXPECT_TRUE(flags.terminal && !flags.console && flags.escape_sequences);

  for (const StdHandle other : {StdHandle::input, StdHandle::error}) {
    console.modes = {{other, 0x7}};
    flags = terminal_flags(console, StdHandle::output);
    EXPECT_FALSE(flags.terminal || flags.console || flags.escape_sequences);
  }
}

}  // namespace
}  // namespace nocto
