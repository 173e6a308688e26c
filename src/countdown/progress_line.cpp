#include "countdown/progress_line.hpp"

#include "base/display_width.hpp"
#include "os/terminal/colour_rules.hpp"
#include "os/terminal/terminal_size.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace nocto {

[[gnu::hot]] bool RedrawLimiter::allow(std::chrono::nanoseconds now) {
  const std::chrono::nanoseconds elapsed =
      std::max(now - counted_until_, std::chrono::nanoseconds(0));
  const std::int64_t earned = elapsed / kInterval;
  if (credits_ == 0 && earned == 0) {
    return false;
  }
  const std::int64_t credits = std::min<std::int64_t>(kBurst, credits_ + earned);
  credits_ = static_cast<std::uint8_t>(credits - 1);
  counted_until_ = now - elapsed % kInterval;
  return true;
}

[[gnu::hot]] bool StandardErrorColour::enabled(const TerminalFlags& flags) {
  if (!decided_) {
    decided_ = decide_standard_error_colour(env_, terminal_, flags);
  }
  return *decided_;
}

ProgressLine::ProgressLine(std::uint64_t length, ProgressChars chars, SpinnerFrames spinner,
                           ConsoleApi& terminal, OutputStream& err, MonotonicClock& clock,
                           StandardErrorColour& colour)
    : length_(length),
      chars_(std::move(chars)),
      spinner_frames_(spinner.first(std::min(spinner.size(), kSpinnerFrames.size()))),
      terminal_(terminal),
      err_(err),
      clock_(clock),
      colour_(colour),
      limiter_(clock.now()),
      flags_(terminal_flags(terminal, StdHandle::error)) {
  // Measured once for the line, not at each of its draws.
  for (std::size_t i = 0; i < spinner_frames_.size(); ++i) {
    spinner_columns_[i] = display_width(spinner_frames_[i]);
  }
}

[[gnu::hot]] void ProgressLine::set_position(std::uint64_t position) {
  waiting_ = false;
  position_ = position;
  if (spinner_step_ != std::numeric_limits<std::uint64_t>::max()) {
    ++spinner_step_;
  }
  request_redraw();
}

void ProgressLine::set_waiting(std::string_view message) {
  waiting_ = true;
  if (spinner_step_ != std::numeric_limits<std::uint64_t>::max()) {
    ++spinner_step_;
  }
  set_message(message);
}

[[gnu::hot]] void ProgressLine::set_message(std::string_view message) {
  // The message changes once a second, and is set every 500 ms.
  if (message != message_) {
    message_.assign(message);
    message_columns_ = display_width(message_);
  }
  request_redraw();
}

void ProgressLine::finish_and_clear() {
  position_ = length_;
  finished_ = true;
  draw();
}

[[gnu::hot]] MeasuredText ProgressLine::spinner() const {
  const std::size_t index = spinner_frame_index(spinner_frames_, spinner_step_, finished_);
  return {spinner_frames_[index], spinner_columns_[index]};
}

void ProgressLine::erase_for_message() {
  if (!flags_.terminal || rows_drawn_ == 0) {
    return;
  }
  std::string buffer;
  blank_frame(buffer);
  if (!buffer.empty()) {
    (void)err_.write(buffer);
    err_.flush();
  }
  rows_drawn_ = 0;
  wrapped_cursor_.reset();
}

void ProgressLine::leave_frame_above() {
  // A console's wrapped cursor is still looked for: if the output moved the
  // cursor, it is not found and the cursor's row is the one blanked.
  rows_drawn_ = std::min<std::size_t>(rows_drawn_, 1);
}

[[gnu::hot]] void ProgressLine::request_redraw() {
  if (!flags_.terminal) {
    return;
  }
  if (!limiter_.allow(clock_.now())) {
    return;
  }
  draw();
}

[[gnu::hot]] void ProgressLine::draw() {
  if (!flags_.terminal) {
    return;
  }
  const TerminalSize size = terminal_size(terminal_);

  // Kept from draw to draw, so that its room is allocated once.
  std::string& buffer = write_buffer_;
  buffer.clear();
  blank_frame(buffer);
  std::size_t rows = 0;
  if (!finished_) {
    const std::size_t start = buffer.size();
    rows = waiting_ ? append_waiting_frame(buffer, spinner(), {message_, message_columns_},
                                           size.width, colour_.enabled(flags_))
                    : append_countdown_frame(
                          buffer, spinner(), progress_fraction(position_, length_), chars_,
                          {message_, message_columns_}, size.width, colour_.enabled(flags_));
    // A frame taller than the window is left out.
    if (rows > size.height) {
      buffer.resize(start);
      rows = 0;
    }
  }
  if (!buffer.empty()) {
    const bool written = err_.write(buffer);
    err_.flush();
    if (!written) {
      // Escape sequences went into the failed write, so the old frame is
      // still there to blank next time. Console calls have already blanked
      // it and left the cursor on its first row: nothing is left to blank.
      if (!flags_.escape_sequences) {
        rows_drawn_ = 0;
        wrapped_cursor_.reset();
      }
      return;
    }
  }
  rows_drawn_ = rows;
  wrapped_cursor_.reset();
  if (rows > 0 && !flags_.escape_sequences) {
    // Every frame ends past column 0 of its last row, unless the console
    // has wrapped to the next row.
    const std::optional<ConsoleScreenInfo> info = terminal_.screen_info();
    if (info && info->cursor.x == 0) {
      wrapped_cursor_ = info->cursor;
    }
  }
}

[[gnu::hot]] void ProgressLine::blank_frame(std::string& buffer) {
  const std::size_t rows = rows_drawn_;
  if (rows == 0) {
    return;
  }
  if (wrapped_cursor_) {
    const std::optional<ConsoleScreenInfo> info = terminal_.screen_info();
    if (info && info->cursor == *wrapped_cursor_) {
      console_move(-1);
    }
  }
  // From the first row down, then back to the first row.
  move_up(buffer, rows - 1);
  for (std::size_t i = 0; i < rows; ++i) {
    blank_row(buffer);
    if (i + 1 < rows) {
      move_down(buffer, 1);
    }
  }
  move_up(buffer, rows - 1);
}

[[gnu::hot]] void ProgressLine::move_up(std::string& buffer, std::size_t rows) {
  if (rows == 0) {
    return;
  }
  if (flags_.escape_sequences) {
    buffer += "\x1b[" + std::to_string(rows) + "A";
  } else {
    console_move(-static_cast<std::int64_t>(rows));
  }
}

[[gnu::hot]] void ProgressLine::move_down(std::string& buffer, std::size_t rows) {
  if (rows == 0) {
    return;
  }
  if (flags_.escape_sequences) {
    buffer += "\x1b[" + std::to_string(rows) + "B";
  } else {
    console_move(static_cast<std::int64_t>(rows));
  }
}

[[gnu::hot]] void ProgressLine::blank_row(std::string& buffer) {
  if (flags_.escape_sequences) {
    buffer += "\r\x1b[2K";
    return;
  }
  // Blank the cursor's row over the window's width with the current colours
  // and put the cursor at its start. The console calls take effect at once,
  // before the buffered text of the new frame is written.
  const std::optional<ConsoleScreenInfo> info = terminal_.screen_info();
  if (!info) {
    return;
  }
  const int width = info->window_right - info->window_left + 1;
  const ConsoleCoord start{0, info->cursor.y};
  if (width > 0) {
    (void)terminal_.fill_characters(' ', static_cast<std::uint32_t>(width), start);
    (void)terminal_.fill_attributes(info->attributes, static_cast<std::uint32_t>(width), start);
  }
  (void)terminal_.set_cursor_position(start);
}

[[gnu::hot]] void ProgressLine::console_move(std::int64_t rows) {
  const std::optional<ConsoleScreenInfo> info = terminal_.screen_info();
  if (!info) {
    return;
  }
  const std::int64_t y = std::clamp<std::int64_t>(info->cursor.y + rows, 0, 0x7FFF);
  (void)terminal_.set_cursor_position({0, static_cast<std::int16_t>(y)});
}

}  // namespace nocto
