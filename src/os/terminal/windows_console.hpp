#pragma once

// Console attributes for styled text and the MSYS/Cygwin terminal name
// (portable logic about the Windows console).

#include "base/styled_text.hpp"

#include <cstdint>
#include <string_view>

namespace nocto {

// Console text attribute bits (wincon.h): the foreground colour, its
// intensity, and the underline that a console shows without escape sequences.
inline constexpr std::uint16_t kForegroundBlue = 0x0001;
inline constexpr std::uint16_t kForegroundGreen = 0x0002;
inline constexpr std::uint16_t kForegroundRed = 0x0004;
inline constexpr std::uint16_t kForegroundIntensity = 0x0008;
inline constexpr std::uint16_t kForegroundMask = 0x000F;
inline constexpr std::uint16_t kUnderscore = 0x8000;

// The attributes that show a style on a console that does not take escape
// sequences, starting from the console's current attributes: the colour
// replaces the foreground (the background stays), bold is the intensity bit,
// underline the underscore bit. A plain style leaves the attributes as they
// are.
std::uint16_t console_attributes(const Style& style, std::uint16_t base);

// Whether a handle's file name (GetFileInformationByHandleEx, FileNameInfo)
// is that of an MSYS or Cygwin pseudo-terminal: such a pipe is a terminal
// that takes escape sequences, although Windows does not see a console.
bool is_msys_pty_name(std::string_view file_name);

}  // namespace nocto
