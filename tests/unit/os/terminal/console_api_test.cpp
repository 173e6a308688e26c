/*
 * Checks what is concluded from the console mode and the name of a standard handle: whether it is
 * a terminal, whether it takes escape sequences, and whether two handles show on one screen; the
 * window size is checked as well. Each test fills a fake console, in which a handle without an
 * entry in modes is not a console, and calls one of the functions on it. terminal_flags is
 * stricter than stream_terminal_flags: a console on another handle makes it disregard a
 * pseudo-terminal's name.
 */
#include "os/terminal/console_api.hpp"

#include "console_fakes.hpp"
#include "os/terminal/terminal_size.hpp"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace nocto {
namespace {

using testing::FakeConsoleApi;

// Counts as a pseudo-terminal because it has both the msys prefix and a pty part; the table of
// FlagsCase shows that either one alone is not enough.
constexpr const char* kMsysPty = "\\msys-1888ae32e00d56aa-pty0-to-master";

// A standard stream is a terminal when it is a console, or a pipe with a
// pseudo-terminal's name whatever the other handles are; the countdown
// line's rule for standard error (whose cases are in its own tests) also
// looks at the other two handles.
TEST(StandardStreamTerminalFlags, ConsoleOrPseudoTerminal) {
  FakeConsoleApi console;
  // 0x3 lacks the 0x4 bit, ENABLE_VIRTUAL_TERMINAL_PROCESSING, so this is a console without escape
  // sequences; 0x7 has the bit.
  console.modes[StdHandle::output] = 0x3;
  TerminalFlags flags = stream_terminal_flags(console, StdHandle::output);
  EXPECT_TRUE(flags.terminal && flags.console && !flags.escape_sequences);

  console.modes.clear();
  console.name = kMsysPty;
  flags = stream_terminal_flags(console, StdHandle::output);
  EXPECT_TRUE(flags.terminal && !flags.console && flags.escape_sequences);

  // The name is still the pseudo-terminal's, and just one other handle becomes a console. That
  // leaves stream_terminal_flags unmoved, while terminal_flags drops all three flags.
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

// An empty mode means the handle is not a console, which is not the same as a mode of 0.
// other_mode goes to standard output.
struct FlagsCase {
  const char* name;
  std::optional<std::uint32_t> err_mode;
  std::optional<std::uint32_t> other_mode;
  std::optional<std::string> file_name;
  bool terminal;
  bool escape;
};

class StderrTerminalFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(StderrTerminalFlags, DecideTerminalAndEscapeSequences) {
  const FlagsCase& c = GetParam();
  FakeConsoleApi t;
  if (c.err_mode) {
    t.modes[StdHandle::error] = *c.err_mode;
  }
  if (c.other_mode) {
    t.modes[StdHandle::output] = *c.other_mode;
  }
  t.name = c.file_name;
  const TerminalFlags flags = terminal_flags(t, StdHandle::error);
  EXPECT_EQ(flags.terminal, c.terminal);
  EXPECT_EQ(flags.escape_sequences, c.escape);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StderrTerminalFlags,
    ::testing::Values(FlagsCase{"vt_console", 0x7, std::nullopt, std::nullopt, true, true},
                      FlagsCase{"legacy_console", 0x3, std::nullopt, std::nullopt, true, false},
                      FlagsCase{"redirected_beside_console", std::nullopt, 0x7,
                                "\\msys-1888ae32e00d56aa-pty0-to-master", false, false},
                      FlagsCase{"msys_pty", std::nullopt, std::nullopt,
                                "\\msys-1888ae32e00d56aa-pty0-to-master", true, true},
                      FlagsCase{"cygwin_pty", std::nullopt, std::nullopt,
                                "\\cygwin-0123-pty1-from-master", true, true},
                      FlagsCase{"msys_pipe_not_pty", std::nullopt, std::nullopt,
                                "\\msys-1888ae32-pipe", false, false},
                      FlagsCase{"plain_pipe", std::nullopt, std::nullopt, "\\pipe-pty", false,
                                false},
                      FlagsCase{"nothing", std::nullopt, std::nullopt, std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<FlagsCase>& info) { return info.param.name; });

TEST(StderrTerminalSize, WindowOrTheDefault) {
  FakeConsoleApi t = FakeConsoleApi::tty(120, 40);
  EXPECT_EQ(terminal_size(t).width, 120u);
  EXPECT_EQ(terminal_size(t).height, 40u);
  // Without screen information both measures fall back, to 79 by 24.
  t.screen.reset();
  EXPECT_EQ(terminal_size(t).width, 79u);
  EXPECT_EQ(terminal_size(t).height, 24u);
  t.screen = ConsoleScreenInfo{};
  // A right edge of -1 leaves the window without a column, so the width takes the default here
  // too, instead of 0 or a wrapped-around number.
  t.screen->window_right = -1;
  EXPECT_EQ(terminal_size(t).width, 79u);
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
  // The last two cases have no console at all, so the name decides: a shared pseudo-terminal is
  // one screen, a shared plain pipe is not. With a console on only one of the two handles the
  // answer is false, whichever handle it is.
  const Case cases[] = {
      {"both on the console", {{StdHandle::output, 0x3}, {StdHandle::error, 0x7}}, {}, true},
      {"output redirected", {{StdHandle::error, 0x3}}, "\\Device\\log.txt", false},
      {"error redirected", {{StdHandle::output, 0x3}}, {}, false},
      {"one MSYS terminal", {}, kMsysPty, true},
      {"plain pipes", {}, "\\pipe\\plain", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so no mode or name carries over from the one before.
    FakeConsoleApi console;
    console.modes = c.modes;
    console.name = c.name;
    EXPECT_EQ(same_console_screen(console, StdHandle::output, StdHandle::error), c.same);
  }
}

}  // namespace
}  // namespace nocto
