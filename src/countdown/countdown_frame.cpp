#include "countdown/countdown_frame.hpp"

#include "base/display_width.hpp"
#include "base/styled_text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nocto {

namespace {

constexpr Style kGreen{.fg = Color::green};
constexpr Style kCyan{.fg = Color::cyan};
constexpr Style kBlue{.fg = Color::blue};

// A styled run built in place: the opening sequence, the run and the reset,
// even for an empty run; the bare run when colour is off.
[[gnu::hot]] void open_style(std::string& out, const Style& style, bool colour) {
  if (colour) {
    append_sgr_start(out, style);
  }
}

[[gnu::hot]] void close_style(std::string& out, bool colour) {
  if (colour) {
    out += kSgrReset;
  }
}

[[gnu::hot]] void append_repeated(std::string& out, std::string_view text, std::size_t count) {
  // Doubling what is already there: a handful of copies for a bar of any
  // width, which is built at every draw. Reserved first, so that the copies
  // are read from where they stay.
  const std::size_t total = text.size() * count;
  if (total == 0) {
    return;
  }
  const std::size_t start = out.size();
  out.reserve(start + total);
  out += text;
  while ((out.size() - start) * 2 <= total) {
    out.append(out, start, out.size() - start);
  }
  out.append(out, start, total - (out.size() - start));
}

[[gnu::hot]] std::size_t floor_to_size(float value) {
  if (!(value > 0.0f)) {
    return 0;
  }
  // Saturating: a float at or above the largest size_t gives that size_t.
  constexpr float kLimit = static_cast<float>(std::numeric_limits<std::size_t>::max());
  if (value >= kLimit) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(value);
}

// The bytes of the escape sequence that opens text (at ESC): a control
// sequence runs to its final byte; any other escape is taken as ESC alone.
std::size_t escape_length(std::string_view text) {
  if (text.size() < 2 || text[1] != '[') {
    return 1;
  }
  for (std::size_t i = 2; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x40 && c <= 0x7E) {
      return i + 1;
    }
  }
  return text.size();
}

// The bytes of the code point that opens text; a byte that does not open a
// well-formed sequence stands alone, as a terminal shows it.
std::size_t code_point_length(std::string_view text, char32_t& cp) {
  const std::optional<CodePoint> decoded = decode_code_point(text);
  if (!decoded) {
    cp = 0xFFFD;
    return 1;
  }
  cp = decoded->value;
  return decoded->length;
}

// What a terminal puts in one place: an escape sequence, or a character with
// the marks and selectors that follow it and take no column of their own.
std::size_t unit_length(std::string_view text) {
  if (text.front() == '\x1b') {
    return escape_length(text);
  }
  char32_t cp = 0;
  std::size_t n = code_point_length(text, cp);
  while (n < text.size()) {
    char32_t next = 0;
    const std::size_t len = code_point_length(text.substr(n), next);
    const bool control = next < 0x20 || (next >= 0x7F && next < 0xA0);
    if (control || code_point_width(next) != 0) {
      break;
    }
    n += len;
  }
  return n;
}

}  // namespace

FrameLayout lay_out_frame(std::string_view line, std::size_t width) {
  FrameLayout frame;
  frame.text.reserve(line.size() + width);
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size();) {
    const std::string_view unit = line.substr(i, unit_length(line.substr(i)));
    i += unit.size();
    const std::size_t cells = display_width(unit);
    if (cells > width) {
      continue;
    }
    if (column + cells > width) {
      // The row is full, or a wide character would straddle its last column.
      frame.text.append(width - column, ' ');
      column = 0;
      ++frame.rows;
    }
    frame.text += unit;
    column += cells;
  }
  frame.text.append(width - column, ' ');
  return frame;
}

std::optional<ProgressChars> ProgressChars::parse(std::string_view text) {
  ProgressChars result;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n =
        std::min(utf8_sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    result.chars_.emplace_back(text.substr(i, n));
    i += n;
  }
  if (result.chars_.size() < 2) {
    return std::nullopt;
  }
  result.cell_width_ = display_width(result.chars_.front());
  // Cells that take no column could never fill the bar.
  if (result.cell_width_ == 0) {
    return std::nullopt;
  }
  for (const std::string& c : result.chars_) {
    if (display_width(c) != result.cell_width_) {
      return std::nullopt;
    }
  }
  return result;
}

[[gnu::hot]] std::size_t spinner_frame_index(SpinnerFrames frames, std::uint64_t step,
                                             bool finished) {
  if (finished) {
    return frames.size() - 1;
  }
  return static_cast<std::size_t>(step % (frames.size() - 1));
}

[[gnu::hot]] float progress_fraction(std::uint64_t position, std::uint64_t length) {
  if (position == 0) {
    return 0.0f;
  }
  if (length == 0) {
    return 1.0f;
  }
  const float fraction = static_cast<float>(position) / static_cast<float>(length);
  return std::clamp(fraction, 0.0f, 1.0f);
}

namespace {

[[gnu::hot]] void append_bar(std::string& out, float fraction, std::size_t cells,
                             const ProgressChars& chars, bool colour) {
  const std::vector<std::string>& c = chars.chars();
  const float fill = fraction * static_cast<float>(cells);
  // Rounding of a very wide bar could make fill exceed cells.
  const std::size_t full = std::min(floor_to_size(fill), cells);
  const bool has_head = fill > 0.0f && full < cells;

  append_repeated(out, c.front(), full);
  if (has_head) {
    const std::size_t n = c.size() >= 2 ? c.size() - 2 : 0;
    if (n <= 1) {
      out += c[1];
    } else {
      const float part = fill - std::floor(fill);
      const std::size_t step = std::min(floor_to_size(part * static_cast<float>(n)), n - 1);
      out += c[n - step];
    }
  }
  const std::size_t empty = cells - full - (has_head ? 1 : 0);
  open_style(out, kBlue, colour);
  append_repeated(out, c.back(), empty);
  close_style(out, colour);
}

// The countdown line appended to out; the columns it takes, which are known
// from the parts measured.
[[gnu::hot]] std::size_t append_countdown_line(std::string& out, MeasuredText spinner,
                                               float fraction, const ProgressChars& chars,
                                               MeasuredText message, std::size_t width,
                                               bool colour) {
  constexpr std::string_view kBarOpen = " [";
  constexpr std::string_view kBarClose = "] ";
  // The bar takes what the rest of the line leaves. The parts are measured
  // apart: each is followed by a space, a bracket or the bar, which change
  // the width of nothing before them. The brackets are ASCII, a column a
  // byte.
  const std::size_t used = spinner.columns + kBarOpen.size() + kBarClose.size() + message.columns;
  const std::size_t free = width > used ? width - used : 0;
  const std::size_t cells = free / chars.cell_width();
  const std::size_t columns = used + cells * chars.cell_width();

  // One allocation at most for the line and the padding of its frame: a
  // cell is one character of at most four bytes, and the escape sequences
  // are short.
  constexpr std::size_t kEscapes = 32;
  out.reserve(out.size() + spinner.text.size() + kBarOpen.size() + 4 * cells + kEscapes +
              kBarClose.size() + message.text.size() + (width > columns ? width - columns : 0));
  open_style(out, kGreen, colour);
  out += spinner.text;
  close_style(out, colour);
  out += kBarOpen;
  open_style(out, kCyan, colour);
  append_bar(out, fraction, cells, chars, colour);
  close_style(out, colour);
  out += kBarClose;
  out += message.text;
  return columns;
}

}  // namespace

namespace {

// Lays out the line appended to out from start, columns wide, on a terminal
// width columns wide; gives the rows it takes. A line that fits on a row
// only needs its padding, which spares walking it character by character at
// every draw.
[[gnu::hot]] std::size_t finish_frame(std::string& out, std::size_t start, std::size_t columns,
                                      std::size_t width) {
  if (columns <= width) {
    // Nothing wraps and no character is wider than the row.
    out.append(width - columns, ' ');
    return 1;
  }
  FrameLayout frame = lay_out_frame(std::string_view(out).substr(start), width);
  out.resize(start);
  out += frame.text;
  return frame.rows;
}

}  // namespace

[[gnu::hot]] std::size_t append_countdown_frame(std::string& out, MeasuredText spinner,
                                                float fraction, const ProgressChars& chars,
                                                MeasuredText message, std::size_t width,
                                                bool colour) {
  const std::size_t start = out.size();
  const std::size_t columns =
      append_countdown_line(out, spinner, fraction, chars, message, width, colour);
  return finish_frame(out, start, columns, width);
}

std::size_t append_waiting_frame(std::string& out, MeasuredText spinner, MeasuredText message,
                                 std::size_t width, bool colour) {
  const std::size_t start = out.size();
  open_style(out, kGreen, colour);
  out += spinner.text;
  close_style(out, colour);
  out += ' ';
  out += message.text;
  return finish_frame(out, start, spinner.columns + 1 + message.columns, width);
}

}  // namespace nocto
