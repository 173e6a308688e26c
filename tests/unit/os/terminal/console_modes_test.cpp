#include "os/terminal/console_modes.hpp"

#include "console_fakes.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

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

// Which input mode a countdown changes, depending on where the standard
// handles go: standard input when it is the console, else the console's own
// input (CONIN$) while anything is shown on the console. QuickEdit goes off
// and processed input on; both come back as they were.
struct PauseCase {
  const char* name;
  std::map<StdHandle, std::uint32_t> modes;
  Calls while_paused;
  Calls after;
};

class QuickEditPauseHandles : public ::testing::TestWithParam<PauseCase> {};

TEST_P(QuickEditPauseHandles, ChangesTheConsoleInputAndPutsItBack) {
  const PauseCase& c = GetParam();
  FakeConsoleApi console;
  console.modes = c.modes;
  {
    const QuickEditPause pause(console);
    EXPECT_EQ(console.calls, c.while_paused);
    console.calls.clear();
  }
  EXPECT_EQ(console.calls, c.after);
  for (const auto& [handle, mode] : c.modes) {
    if (handle == StdHandle::console_input || handle == StdHandle::input) {
      // Put back with the extended-flags flag, which the modes here have.
      EXPECT_EQ(console.modes[handle], mode) << static_cast<int>(handle);
    }
  }
}

constexpr std::uint32_t kDefaultInput = 0x01F7;    // QuickEdit and processed input on
constexpr std::uint32_t kInheritedInput = 0x01F6;  // processed input off
constexpr std::uint32_t kScreen = 0x0003;
const auto kInput = StdHandle::input;
const auto kConsoleInput = StdHandle::console_input;

INSTANTIATE_TEST_SUITE_P(
    Handles, QuickEditPauseHandles,
    ::testing::Values(PauseCase{"InputIsTheConsole",
                                {{kInput, kDefaultInput},
                                 {kConsoleInput, kDefaultInput},
                                 {StdHandle::output, kScreen},
                                 {StdHandle::error, kScreen}},
                                {set(kInput, 0x01B7)},
                                {set(kInput, kDefaultInput)}},
                      // Standard input from NUL or a pipe, the line on the console.
                      PauseCase{"InputRedirected",
                                {{kConsoleInput, kDefaultInput},
                                 {StdHandle::output, kScreen},
                                 {StdHandle::error, kScreen}},
                                {set(kConsoleInput, 0x01B7)},
                                {set(kConsoleInput, kDefaultInput)}},
                      // nocto ... < NUL > log: the line is still on the console.
                      PauseCase{"InputAndOutputRedirected",
                                {{kConsoleInput, kDefaultInput}, {StdHandle::error, kScreen}},
                                {set(kConsoleInput, 0x01B7)},
                                {set(kConsoleInput, kDefaultInput)}},
                      // A console inherited without processed input: Ctrl+C must still be a
                      // signal.
                      PauseCase{"ProcessedInputOff",
                                {{kInput, kInheritedInput & ~0x0040u}, {StdHandle::error, kScreen}},
                                {set(kInput, 0x01B7)},
                                {set(kInput, 0x01B6)}},
                      PauseCase{"ProcessedInputOffAndInputRedirected",
                                {{kConsoleInput, kInheritedInput}, {StdHandle::error, kScreen}},
                                {set(kConsoleInput, 0x01B7)},
                                {set(kConsoleInput, kInheritedInput)}},
                      PauseCase{
                          "AlreadyRight", {{kInput, 0x01B7}, {StdHandle::error, kScreen}}, {}, {}},
                      // Nothing on a console: nothing to hold up, nothing opened.
                      PauseCase{"NoConsoleAtAll", {{kConsoleInput, kDefaultInput}}, {}, {}},
                      // Shown on the console, but its input cannot be opened.
                      PauseCase{"ConsoleInputUnavailable", {{StdHandle::error, kScreen}}, {}, {}}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nocto
