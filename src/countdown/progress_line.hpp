#pragma once

// The live countdown line on standard error: a spinner, a bar over the free
// width of the terminal and a message, redrawn in place at a limited rate.

#include "countdown/countdown_frame.hpp"
#include "os/process/environment.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/output.hpp"
#include "os/time/monotonic_clock.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocto {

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

// The countdown line. Only one exists at a time, used by the main thread.
// Nothing is written when standard error is not a terminal; write failures
// are ignored and the next redraw tries again.
class ProgressLine {
 public:
  // spinner: at least two frames and no more than kSpinnerFrames has; the
  // line keeps a view of them, so they outlive it.
  ProgressLine(std::uint64_t length, ProgressChars chars, SpinnerFrames spinner,
               ConsoleApi& terminal, OutputStream& err, MonotonicClock& clock,
               StandardErrorColour& colour);

  // Moves the bar and the spinner one frame on, then redraws; the line
  // shows the bar from now on.
  void set_position(std::uint64_t position);
  // Shows the line without a bar, for a wait whose end is not known: moves
  // the spinner one frame on and redraws with this message.
  void set_waiting(std::string_view message);
  void set_message(std::string_view message);
  // Fills the bar and erases the line for good, leaving the cursor at column
  // 0 of the row where it began.
  void finish_and_clear();
  // Other output has moved the cursor below the frame since it was drawn
  // (the cancel message): the frame's rows above the cursor now lie under
  // that output, so clearing leaves them alone and blanks only the cursor's
  // own row.
  void leave_frame_above();
  // The bar's length changes (a postponed end): the position is then out of
  // a new whole.
  void set_length(std::uint64_t length) { length_ = length; }
  // Blanks the frame on screen and leaves the cursor at the start of its
  // first row, so that a message can be written there; the next position
  // or message draws the frame again below it.
  void erase_for_message();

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
  // Shown without a bar, until the first set_position.
  bool waiting_ = false;
  ProgressChars chars_;
  SpinnerFrames spinner_frames_;
  // The display width of each of the spinner's frames, measured once.
  std::array<std::size_t, kSpinnerFrames.size()> spinner_columns_{};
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
