#pragma once

// The countdown frame's parts taken one at a time, for tests: each is built
// with the one frame builder the drawer uses.

#include "base/display_width.hpp"
#include "countdown/countdown_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nocto {

// A braille spinner frame.
inline std::string_view spinner_frame(std::uint64_t step, bool finished) {
  return kSpinnerFrames[spinner_frame_index(kSpinnerFrames, step, finished)];
}

inline MeasuredText measured(std::string_view text) {
  return {text, display_width(text)};
}

inline std::size_t append_countdown_frame(std::string& out, std::string_view spinner,
                                          float fraction, const ProgressChars& chars,
                                          std::string_view message, std::size_t width,
                                          bool colour) {
  return append_countdown_frame(out, measured(spinner), fraction, chars, measured(message), width,
                                colour);
}

// The line alone, before its frame pads or wraps it, with the columns it
// takes.
struct CountdownLine {
  std::string text;
  std::size_t columns = 0;
};

inline CountdownLine compose_countdown_line(std::string_view spinner, float fraction,
                                            const ProgressChars& chars, std::string_view message,
                                            std::size_t width, bool colour) {
  const MeasuredText spin = measured(spinner);
  const MeasuredText text = measured(message);
  // The bar takes the cells that the rest of the line leaves.
  const std::size_t used = spin.columns + 4 + text.columns;
  const std::size_t cells = (width > used ? width - used : 0) / chars.cell_width();
  const std::size_t columns = used + cells * chars.cell_width();
  // A frame just as wide as the line is the line, and a wider one adds only
  // its padding.
  const std::size_t frame_width = std::max(width, columns);
  CountdownLine line;
  append_countdown_frame(line.text, spin, fraction, chars, text, frame_width, colour);
  line.text.resize(line.text.size() - (frame_width - columns));
  line.columns = columns;
  return line;
}

inline std::string format_countdown_line(std::string_view spinner, float fraction,
                                         const ProgressChars& chars, std::string_view message,
                                         std::size_t width, bool colour) {
  return compose_countdown_line(spinner, fraction, chars, message, width, colour).text;
}

// The bar's cells alone, with the blue run of its empty cells when colour is
// on.
inline std::string bar_text(float fraction, std::size_t cells, const ProgressChars& chars,
                            bool colour) {
  std::string frame;
  append_countdown_frame(frame, MeasuredText{}, fraction, chars, MeasuredText{},
                         4 + cells * chars.cell_width(), colour);
  constexpr std::string_view kCyan = "\x1b[36m";
  constexpr std::string_view kReset = "\x1b[0m";
  const std::size_t start = frame.find(" [") + 2 + (colour ? kCyan.size() : 0);
  const std::size_t end = frame.rfind("] ") - (colour ? kReset.size() : 0);
  return frame.substr(start, end - start);
}

}  // namespace nocto
