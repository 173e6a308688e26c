/*
 * Maps styles to console attribute bits and recognises pseudo-terminal pipes by name, without
 * calling the system.
 */
#include "os/terminal/windows_console.hpp"

namespace nocto {

namespace {

std::uint16_t color_bits(Color color) {
  switch (color) {
    case Color::red:
      return kForegroundRed;
    case Color::green:
      return kForegroundGreen;
    case Color::yellow:
      return kForegroundRed | kForegroundGreen;
    case Color::blue:
      return kForegroundBlue;
    case Color::cyan:
      return kForegroundGreen | kForegroundBlue;
    case Color::none:
      break;
  }
  return 0;
}

}  // namespace

std::uint16_t console_attributes(const Style& style, std::uint16_t base) {
  std::uint16_t attributes = base;
  // Clearing the whole mask also drops the base's intensity, so a bright base does not brighten
  // the new colour: 0x1F with plain red gives 0x14.
  if (style.fg != Color::none) {
    // SGR 31-36 are the normal (not bright) colours; bold brightens them.
    attributes = static_cast<std::uint16_t>((attributes & ~kForegroundMask) | color_bits(style.fg));
  }
  // With no colour set, this brightens the base's own foreground.
  if (style.bold) {
    attributes |= kForegroundIntensity;
  }
  if (style.underline) {
    attributes |= kUnderscore;
  }
  return attributes;
}

bool is_msys_pty_name(std::string_view file_name) {
  // Both parts must occur, in any order; the match is case-sensitive.
  const bool runtime = file_name.find("msys-") != std::string_view::npos ||
                       file_name.find("cygwin-") != std::string_view::npos;
  return runtime && file_name.find("-pty") != std::string_view::npos;
}

}  // namespace nocto
