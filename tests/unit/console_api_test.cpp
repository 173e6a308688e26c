#include "os/console_api.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "console_fakes.hpp"

namespace nocto {
namespace {

using testing::FakeConsoleApi;

constexpr const char* kMsysPty = "\\msys-1888ae32e00d56aa-pty0-to-master";

// A standard stream is a terminal when it is a console, or a pipe with a
// pseudo-terminal's name whatever the other handles are; the countdown
// line's rule for standard error (whose cases are in its own tests) also
// looks at the other two handles.
TEST(StandardStreamTerminalFlags, ConsoleOrPseudoTerminal) {
  FakeConsoleApi console;
  console.modes[StdHandle::output] = 0x3;
  TerminalFlags flags = stream_terminal_flags(console, StdHandle::output);
  EXPECT_TRUE(flags.terminal && flags.console && !flags.escape_sequences);

  console.modes.clear();
  console.name = kMsysPty;
  flags = stream_terminal_flags(console, StdHandle::output);
  EXPECT_TRUE(flags.terminal && !flags.console && flags.escape_sequences);

  for (const StdHandle other : {StdHandle::input, StdHandle::error}) {
    console.modes = {{other, 0x7}};
    flags = stream_terminal_flags(console, StdHandle::output);
    EXPECT_TRUE(flags.terminal && !flags.console && flags.escape_sequences);
    flags = terminal_flags(console, StdHandle::output);
    EXPECT_FALSE(flags.terminal || flags.console || flags.escape_sequences);
  }

  console.name = "\\pipe\\plain";
  console.modes.clear();
  flags = stream_terminal_flags(console, StdHandle::output);
  EXPECT_FALSE(flags.terminal || flags.console || flags.escape_sequences);
}

// Whether standard output shows where the line is drawn, on Windows: both on
// the one console, or both the same MSYS terminal; a file or another
// terminal is elsewhere.
TEST(SameConsoleScreen, DecidedFromTheHandles) {
  struct Case {
    const char* what;
    std::map<StdHandle, std::uint32_t> modes;
    std::optional<std::string> name;
    bool same;
  };
  const Case cases[] = {
      {"both on the console", {{StdHandle::output, 0x3}, {StdHandle::error, 0x7}}, {}, true},
      {"output redirected", {{StdHandle::error, 0x3}}, "\\Device\\log.txt", false},
      {"error redirected", {{StdHandle::output, 0x3}}, {}, false},
      {"one MSYS terminal", {}, kMsysPty, true},
      {"plain pipes", {}, "\\pipe\\plain", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsoleApi console;
    console.modes = c.modes;
    console.name = c.name;
    EXPECT_EQ(same_console_screen(console, StdHandle::output, StdHandle::error), c.same);
  }
}

}  // namespace
}  // namespace nocto
