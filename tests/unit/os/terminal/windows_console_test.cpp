/*
 * Checks two functions on plain values, with no console opened: one turns a text style and the
 * console's current attribute word into a new word, the other tells from a pipe's name whether it
 * belongs to an MSYS or Cygwin terminal.
 */
#include "os/terminal/windows_console.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

// Grey on blue: the background bits (0x10) must survive every style.
constexpr std::uint16_t kGreyOnBlue = 0x0017;

struct AttributeCase {
  const char* name;
  Style style;
  // The whole word is compared, so a stray bit fails as well: bold red is 0x0010 kept from the
  // background, 0x0008 for bright and 0x0004 for red, 0x001C.
  std::uint16_t expected;
};

class ConsoleAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ConsoleAttributes, KeepTheBackgroundAndShowTheStyle) {
  EXPECT_EQ(console_attributes(GetParam().style, kGreyOnBlue), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ConsoleAttributes,
    ::testing::Values(AttributeCase{"plain", Style{}, kGreyOnBlue},
                      // Bold brightens whatever colour the console has.
                      AttributeCase{"bold", Style{true, false, Color::none}, 0x001F},
                      AttributeCase{"underline", Style{false, true, Color::none}, 0x8017},
                      AttributeCase{"bold_underline", Style{true, true, Color::none}, 0x801F},
                      AttributeCase{"red", Style{false, false, Color::red}, 0x0014},
                      AttributeCase{"bold_red", Style{true, false, Color::red}, 0x001C},
                      AttributeCase{"green", Style{false, false, Color::green}, 0x0012},
                      AttributeCase{"yellow", Style{false, false, Color::yellow}, 0x0016},
                      AttributeCase{"blue", Style{false, false, Color::blue}, 0x0011},
                      AttributeCase{"cyan", Style{false, false, Color::cyan}, 0x0013}),
    [](const auto& info) { return std::string(info.param.name); });

// The table starts from 0x0017, where the bright bit 0x0008 is clear, so only this case shows that
// a colour clears it.
TEST(ConsoleAttributes, ColourReplacesABrightForeground) {
  // White (bright) on black: a red run is normal red, not bright red.
  EXPECT_EQ(console_attributes(Style{false, false, Color::red}, 0x000F), 0x0004);
}

TEST(MsysPtyName, NeedsTheRuntimeAndThePtyMarks) {
  EXPECT_TRUE(is_msys_pty_name("\\msys-1888ae32e00d56aa-pty0-to-master"));
  EXPECT_TRUE(is_msys_pty_name("\\cygwin-e022582115c10879-pty3-from-master"));
  // This name has the runtime but no pty, the next a pty but no runtime, so neither mark may be
  // enough alone.
  EXPECT_FALSE(is_msys_pty_name("\\msys-1888ae32e00d56aa-pipe-0x1"));
  EXPECT_FALSE(is_msys_pty_name("\\Device\\NamedPipe\\pty0"));
  EXPECT_FALSE(is_msys_pty_name(""));
}

}  // namespace
}  // namespace nocto
