#pragma once

// The live countdown line on standard error: a spinner, a bar over the free
// width of the terminal and a message, redrawn in place at a limited rate.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/console_api.hpp"
#include "os/environment.hpp"
#include "os/monotonic_clock.hpp"
#include "os/output.hpp"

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

// The spinner's running frames, in order, followed by the frame of a
// finished bar.
inline constexpr std::array<std::string_view, 30> kSpinnerFrames = {
    "⠁", "⠁", "⠉", "⠙", "⠚", "⠒", "⠂", "⠂", "⠒", "⠲", "⠴", "⠤", "⠄", "⠄", "⠤",
    "⠠", "⠠", "⠤", "⠦", "⠖", "⠒", "⠐", "⠐", "⠒", "⠓", "⠋", "⠉", "⠈", "⠈", " "};

// Which of kSpinnerFrames shows at a step, and that frame.
std::size_t spinner_frame_index(std::uint64_t step, bool finished);
std::string_view spinner_frame(std::uint64_t step, bool finished);

// position / length in single precision, within 0..1; 0 for position 0, 1
// for length 0.
float progress_fraction(std::uint64_t position, std::uint64_t length);

// The bar's cells for a fraction: filled cells, the head cell when the bar is
// neither empty nor full, and the empty cells, which are styled blue.
std::string bar_text(float fraction, std::size_t cells, const ProgressChars& chars, bool colour);

// One frame of the countdown line for a terminal width columns wide: the
// spinner in green, " [", the bar in cyan over the width the rest leaves,
// "] " and the message.
std::string format_countdown_line(std::string_view spinner, float fraction,
                                  const ProgressChars& chars, std::string_view message,
                                  std::size_t width, bool colour);

// The same line with the columns it takes, which the formatter knows from
// the parts it measured, so that a frame need not measure it again.
struct CountdownLine {
  std::string text;
  std::size_t columns = 0;
};

CountdownLine compose_countdown_line(std::string_view spinner, float fraction,
                                     const ProgressChars& chars, std::string_view message,
                                     std::size_t width, bool colour);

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

// Appends the countdown line's frame for a terminal width columns wide to
// out, as lay_out_frame lays it out, and gives the rows it takes. A line that
// fits on a row only needs its padding, which spares walking it character by
// character at every draw; and a draw builds its frame where it writes it
// from, with no string of its own.
std::size_t append_countdown_frame(std::string& out, std::string_view spinner, float fraction,
                                   const ProgressChars& chars, std::string_view message,
                                   std::size_t width, bool colour);

// Text with the columns it takes, measured beforehand.
struct MeasuredText {
  std::string_view text;
  std::size_t columns = 0;
};

// The same with the spinner and the message measured by the caller: a line
// redrawn twice a step need not look up the width of the same characters
// again at every draw.
std::size_t append_countdown_frame(std::string& out, MeasuredText spinner, float fraction,
                                   const ProgressChars& chars, MeasuredText message,
                                   std::size_t width, bool colour);

// Grants redraws at 20 a second with a burst of 20: each grant spends a
// credit, a credit comes back every 50 ms up to 20, and without a credit a
// request is refused.
class RedrawLimiter {
 public:
  static constexpr std::uint8_t kBurst = 20;
  static constexpr std::chrono::milliseconds kInterval{50};

  explicit RedrawLimiter(std::chrono::nanoseconds now) : counted_until_(now) {}
  bool allow(std::chrono::nanoseconds now);

 private:
  std::uint8_t credits_ = kBurst;
  // The last grant, less the part of an interval that has not yet earned a
  // credit, so that credits come back every 50 ms however requests fall.
  std::chrono::nanoseconds counted_until_;
};

struct TerminalSize {
  std::size_t width = 0;
  std::size_t height = 0;
};

inline constexpr TerminalSize kDefaultTerminalSize{79, 24};

// The visible window of the terminal on standard error, or 79 by 24 when it
// cannot be read.
TerminalSize terminal_size(ConsoleApi& terminal);

// Whether the countdown line is drawn in colour. Decided at the first frame
// and kept for the rest of the process, because deciding may switch the
// console's mode.
class StandardErrorColour {
 public:
  StandardErrorColour(const Environment& env, ConsoleApi& terminal)
      : env_(env), terminal_(terminal) {}
  bool enabled(const TerminalFlags& flags);

 private:
  const Environment& env_;
  ConsoleApi& terminal_;
  std::optional<bool> decided_;
};

// Decides colour for standard error from its flags and the colour variables;
// on a console without escape sequences it tries to switch them on.
bool decide_standard_error_colour(const Environment& env, ConsoleApi& terminal,
                                  const TerminalFlags& flags);

// The countdown line. Only one exists at a time, used by the main thread.
// Nothing is written when standard error is not a terminal; write failures
// are ignored and the next redraw tries again.
class ProgressLine {
 public:
  ProgressLine(std::uint64_t length, ProgressChars chars, ConsoleApi& terminal, OutputStream& err,
               MonotonicClock& clock, StandardErrorColour& colour);

  // Moves the bar and the spinner one frame on, then redraws.
  void set_position(std::uint64_t position);
  void set_message(std::string_view message);
  // Fills the bar and erases the line for good, leaving the cursor at column
  // 0 of the row where it began.
  void finish_and_clear();
  // Other output has moved the cursor below the frame since it was drawn
  // (the cancel message): the frame's rows above the cursor now lie under
  // that output, so clearing leaves them alone and blanks only the cursor's
  // own row.
  void leave_frame_above();

  std::size_t rows_drawn() const { return rows_drawn_; }

 private:
  void request_redraw();
  void draw();
  MeasuredText spinner() const;
  // Blanks the rows of the frame on screen and leaves the cursor at the
  // start of its first row.
  void blank_frame(std::string& buffer);
  void move_up(std::string& buffer, std::size_t rows);
  void move_down(std::string& buffer, std::size_t rows);
  void blank_row(std::string& buffer);
  void console_move(std::int64_t rows);

  std::uint64_t length_;
  std::uint64_t position_ = 0;
  std::string message_;
  std::size_t message_columns_ = 0;
  std::uint64_t spinner_step_ = 0;
  bool finished_ = false;
  ProgressChars chars_;
  std::size_t rows_drawn_ = 0;
  // A console without escape sequences wraps as soon as a row's last column
  // is written, so a frame that fills its last row leaves the cursor at the
  // start of the row below it rather than on that row: where the cursor was
  // then, to find the frame again as long as nothing else has moved it.
  std::optional<ConsoleCoord> wrapped_cursor_;
  // What one draw writes.
  std::string write_buffer_;

  ConsoleApi& terminal_;
  OutputStream& err_;
  MonotonicClock& clock_;
  StandardErrorColour& colour_;
  RedrawLimiter limiter_;
  TerminalFlags flags_;
};

}  // namespace nocto
