#pragma once

// Text with styles (bold, underline, a colour), and its two renderings:
// plain, and with SGR escape sequences.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

enum class Color : std::uint8_t { none, red, green, yellow, blue, cyan };

struct Style {
  bool bold = false;
  bool underline = false;
  Color fg = Color::none;

  bool plain() const { return !bold && !underline && fg == Color::none; }
  friend bool operator==(const Style&, const Style&) = default;
};

// A run of text with one style. A styled text is a list of such runs; written
// plain it is the runs' text one after another.
struct StyledSpan {
  Style style;
  std::string text;
};
using StyledText = std::vector<StyledSpan>;

std::string plain_text(const StyledText& text);
// Each styled run as SGR: ESC "[" codes "m", the run, ESC "[0m".
std::string ansi_text(const StyledText& text);
// One run as SGR, as ansi_text writes it, even when the run is empty or the
// style plain (ESC "[m" then).
std::string sgr_run(const Style& style, std::string_view text);
// The two ends of such a run, for text built in place: the opening sequence
// appended to out, and the reset that closes the run.
void append_sgr_start(std::string& out, const Style& style);
inline constexpr std::string_view kSgrReset = "\x1b[0m";

}  // namespace nocto
