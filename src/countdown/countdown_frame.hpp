#pragma once

// One frame of the countdown line: its characters, the spinner, the bar, and
// how the line is laid out on a terminal of a given width.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// The bar's characters: a filled cell first, an empty cell last, and the
// partial head cells from nearly full to nearly empty in between.
inline constexpr std::string_view kBlockProgressChars = "█▉▊▋▌▍▎▏";
inline constexpr std::string_view kAsciiProgressChars = "#>-";

class ProgressChars {
 public:
  // One entry per character of text. Nothing when there are fewer than two
  // characters or they are not all of the same display width.
  static std::optional<ProgressChars> parse(std::string_view text);

  const std::vector<std::string>& chars() const { return chars_; }
  // The display width every character shares.
  std::size_t cell_width() const { return cell_width_; }

 private:
  std::vector<std::string> chars_;
  std::size_t cell_width_ = 1;
};

// A spinner's running frames, in order, followed by the frame of a finished
// bar; one frame a step.
using SpinnerFrames = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 30> kSpinnerFrames = {
    "⠁", "⠁", "⠉", "⠙", "⠚", "⠒", "⠂", "⠂", "⠒", "⠲", "⠴", "⠤", "⠄", "⠄", "⠤",
    "⠠", "⠠", "⠤", "⠦", "⠖", "⠒", "⠐", "⠐", "⠒", "⠓", "⠋", "⠉", "⠈", "⠈", " "};

// The spinner of ASCII mode, which shows nothing beyond ASCII.
inline constexpr std::array<std::string_view, 5> kAsciiSpinnerFrames = {"|", "/", "-", "\\", " "};

// Which of the frames (at least two) shows at a step.
std::size_t spinner_frame_index(SpinnerFrames frames, std::uint64_t step, bool finished);

// position / length in single precision, within 0..1; 0 for position 0, 1
// for length 0.
float progress_fraction(std::uint64_t position, std::uint64_t length);

// A frame placed on a terminal width columns wide (at least 1), starting at
// column 0: the text to write and the rows it takes. A terminal that meets a
// wide character with one column left on the row leaves that column empty and
// puts the character on the next row; the text does that itself with a space,
// so that every terminal wraps it the same way and the rows counted here are
// the rows used on the screen. A character wider than the terminal is left
// out, since no row could hold it. The last row is padded to its end, over
// whatever an earlier, longer frame left there.
struct FrameLayout {
  std::string text;
  std::size_t rows = 1;
};

FrameLayout lay_out_frame(std::string_view line, std::size_t width);

// Text with the columns it takes, measured beforehand: a line redrawn twice
// a step need not look up the width of the same characters at every draw.
struct MeasuredText {
  std::string_view text;
  std::size_t columns = 0;
};

// Appends the countdown line's frame for a terminal width columns wide to
// out, laid out as lay_out_frame does, and gives the rows it takes. The line
// is the spinner in green, " [", the bar in cyan over the width the rest
// leaves (its empty cells blue), "] " and the message. A line that fits on a
// row only needs its padding, which spares walking it character by character
// at every draw; and a draw builds its frame where it writes it from, with no
// string of its own.
std::size_t append_countdown_frame(std::string& out, MeasuredText spinner, float fraction,
                                   const ProgressChars& chars, MeasuredText message,
                                   std::size_t width, bool colour);

// Appends the line shown while the countdown waits for processes to end,
// with no bar: the spinner in green, a space and the message, laid out as
// lay_out_frame does; gives the rows it takes.
std::size_t append_waiting_frame(std::string& out, MeasuredText spinner, MeasuredText message,
                                 std::size_t width, bool colour);

}  // namespace nocto
