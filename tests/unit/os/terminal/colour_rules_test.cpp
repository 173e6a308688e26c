#include "os/terminal/colour_rules.hpp"

#include "console_fakes.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace nocto {
namespace {

using testing::FakeConsoleApi;
using testing::FakeEnvironment;
using testing::FakeOutput;

constexpr TerminalFlags kVt{true, true};
constexpr TerminalFlags kLegacy{true, false};
constexpr TerminalFlags kFile{false, false};

// Both rules over the same environments: the command line's texts on a
// stream that is a terminal when flags.terminal is, and the countdown line on
// standard error with those flags (a console without escape sequences is
// switched to them, which may fail).
struct ColourCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  TerminalFlags flags;
  bool set_mode_succeeds;
  bool text_styled;
  bool line_coloured;
};

class ColourRules : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourRules, DecideFromTheStreamAndTheVariables) {
  const ColourCase& c = GetParam();
  FakeEnvironment env;
  for (const auto& [name, value] : c.env) {
    env.set(name, value);
  }
  FakeOutput stream(c.flags.terminal);
  EXPECT_EQ(styles_enabled(env, stream), c.text_styled);
  FakeConsoleApi t;
  t.modes[StdHandle::error] = 0x3;
  t.set_mode_succeeds = c.set_mode_succeeds;
  EXPECT_EQ(decide_standard_error_colour(env, t, c.flags), c.line_coloured);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourRules,
    ::testing::Values(
        //         name                        env                 flags  mode  text   line
        ColourCase{"terminal", {}, kVt, true, true, true},
        ColourCase{"pipe", {}, kFile, true, false, false},
        ColourCase{"no_color", {{"NO_COLOR", "1"}}, kVt, true, false, false},
        // The texts ignore an empty NO_COLOR; the line takes any as a "no".
        ColourCase{"no_color_empty", {{"NO_COLOR", ""}}, kVt, true, true, false},
        ColourCase{"no_color_and_force",
                   {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}},
                   kVt,
                   true,
                   false,
                   true},
        ColourCase{"force_on_pipe", {{"CLICOLOR_FORCE", "1"}}, kFile, true, true, true},
        // CLICOLOR_FORCE=0 is set for the texts, a "no" for the line.
        ColourCase{"force_zero_on_pipe", {{"CLICOLOR_FORCE", "0"}}, kFile, true, true, false},
        ColourCase{"force_empty_on_pipe", {{"CLICOLOR_FORCE", ""}}, kFile, true, false, true},
        ColourCase{"force_beats_clicolor_zero",
                   {{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}},
                   kFile,
                   true,
                   true,
                   true},
        ColourCase{"clicolor_zero", {{"CLICOLOR", "0"}}, kVt, true, false, false},
        ColourCase{"clicolor_one", {{"CLICOLOR", "1"}}, kVt, true, true, true},
        ColourCase{"clicolor_one_on_pipe", {{"CLICOLOR", "1"}}, kFile, true, false, false},
        ColourCase{"dumb", {{"TERM", "dumb"}}, kVt, true, false, false},
        ColourCase{
            "dumb_with_clicolor", {{"TERM", "dumb"}, {"CLICOLOR", "1"}}, kVt, true, true, false},
        ColourCase{"dumb_with_empty_clicolor",
                   {{"TERM", "dumb"}, {"CLICOLOR", ""}},
                   kVt,
                   true,
                   true,
                   false},
        ColourCase{"dumb_with_ci", {{"TERM", "dumb"}, {"CI", ""}}, kVt, true, true, false},
        ColourCase{
            "dumb_ci_on_pipe", {{"TERM", "dumb"}, {"CI", "true"}}, kFile, true, false, false},
        ColourCase{"other_term", {{"TERM", "xterm-256color"}}, kVt, true, true, true},
        ColourCase{"legacy_switched_on", {}, kLegacy, true, true, true},
        ColourCase{"legacy_refused", {}, kLegacy, false, true, false},
        // For the line, TERM matters only where escape sequences are native.
        ColourCase{"legacy_dumb", {{"TERM", "dumb"}}, kLegacy, true, false, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nocto
