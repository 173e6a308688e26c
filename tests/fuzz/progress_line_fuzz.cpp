// The countdown line against a small model of a terminal of W columns by H
// rows that interprets what the line writes: carriage return, cursor up and
// down, erase line, colour, and characters placed as a terminal places them
// (a wide character that does not fit on the row goes to the next one, the
// screen scrolls at the bottom).
//
// After every frame the cursor is on the frame's last row, as many rows below
// the line's first row as the line counts; after the line is cleared the
// cursor is at the start of that first row, nothing is left from the line
// anywhere on screen, and the rows above it are untouched.

#include "countdown/progress_line.hpp"

#include "base/display_width.hpp"
#include "base/utf8.hpp"
#include "console_fakes.hpp"
#include "fakes.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace nocto;
using namespace std::chrono_literals;

namespace {

class TerminalModel {
 public:
  TerminalModel(std::size_t width, std::size_t height)
      : width_(width), height_(height), rows_(height, std::vector<std::string>(width)) {}

  void put_text(std::size_t row, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && i < width_; ++i) {
      rows_[row][i] = std::string(1, text[i]);
    }
  }
  void move_to(std::size_t row) {
    y_ = row;
    x_ = 0;
  }

  void write(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const char c = bytes[i];
      if (c == '\r') {
        x_ = 0;
        pending_wrap_ = false;
        ++i;
      } else if (c == '\n') {
        line_feed();
        pending_wrap_ = false;
        ++i;
      } else if (c == '\x1b') {
        i += control_sequence(bytes.substr(i));
      } else {
        i += character(bytes.substr(i));
      }
    }
  }

  std::size_t cursor_row() const { return y_; }
  std::size_t cursor_column() const { return x_; }
  // How far the screen has scrolled since it was made.
  std::size_t scrolled() const { return scrolled_; }
  const std::vector<std::string>& row(std::size_t y) const { return rows_[y]; }

 private:
  void line_feed() {
    if (y_ + 1 < height_) {
      ++y_;
      return;
    }
    rows_.erase(rows_.begin());
    rows_.emplace_back(width_);
    ++scrolled_;
  }

  std::size_t control_sequence(std::string_view text) {
    FUZZ_CHECK(text.size() >= 3 && text[1] == '[');
    std::size_t n = 2;
    while (n < text.size() && !(text[n] >= 0x40 && text[n] <= 0x7E)) {
      ++n;
    }
    FUZZ_CHECK(n < text.size());
    const std::string_view parameters = text.substr(2, n - 2);
    const std::size_t count = parameters.empty() ? 1 : std::stoul(std::string(parameters));
    switch (text[n]) {
      case 'A':
        y_ = y_ >= count ? y_ - count : 0;
        pending_wrap_ = false;
        break;
      case 'B':
        y_ = std::min(height_ - 1, y_ + count);
        pending_wrap_ = false;
        break;
      case 'K':
        FUZZ_CHECK(parameters == "2");
        for (std::string& cell : rows_[y_]) {
          cell.clear();
        }
        break;
      case 'm':
        break;
      default:
        FUZZ_CHECK(!"an escape sequence the line does not use");
    }
    return n + 1;
  }

  // One character with the marks that follow it, placed as a terminal does.
  std::size_t character(std::string_view text) {
    std::size_t n = length_of(text);
    while (n < text.size() && text[n] != '\x1b') {
      const std::size_t next = length_of(text.substr(n));
      const std::optional<CodePoint> cp = decode_code_point(text.substr(n));
      if (!cp || cp->value < 0xA0 || code_point_width(cp->value) != 0) {
        break;
      }
      n += next;
    }
    const std::string_view cluster = text.substr(0, n);
    const std::size_t cells = display_width(cluster);
    if (cells == 0) {
      return n;
    }
    FUZZ_CHECK(cells <= width_);
    if (pending_wrap_ || x_ + cells > width_) {
      for (std::size_t x = x_; x < width_ && !pending_wrap_; ++x) {
        rows_[y_][x].clear();
      }
      line_feed();
      x_ = 0;
      pending_wrap_ = false;
    }
    rows_[y_][x_] = std::string(cluster);
    for (std::size_t k = 1; k < cells; ++k) {
      rows_[y_][x_ + k] = "<wide>";
    }
    x_ += cells;
    if (x_ == width_) {
      x_ = width_ - 1;
      pending_wrap_ = true;
    }
    return n;
  }

  static std::size_t length_of(std::string_view text) {
    const std::optional<CodePoint> cp = decode_code_point(text);
    return cp ? cp->length : 1;
  }

  std::size_t width_;
  std::size_t height_;
  std::vector<std::vector<std::string>> rows_;
  std::size_t x_ = 0;
  std::size_t y_ = 0;
  bool pending_wrap_ = false;
  std::size_t scrolled_ = 0;
};

// Printable text only: the line never writes control characters of its own
// accord, and the countdown's messages have none.
std::string printable(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::optional<CodePoint> cp = decode_code_point(text);
    if (!cp) {
      text.remove_prefix(1);
      continue;
    }
    if (cp->value >= 0xA0 || (cp->value >= 0x20 && cp->value < 0x7F)) {
      out += text.substr(0, cp->length);
    }
    text.remove_prefix(cp->length);
  }
  return out;
}

const std::string_view kMessages[] = {
    "\u23F1\uFE0F  0:59 remaining  ",
    "  1:00 remaining  ",
    "\u23F1\uFE0F  12:00 until 14:30:00  ",
    "\u4E00\u4E8C\u4E09 \u0301x",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int width = input.ConsumeIntegralInRange<int>(1, 40);
  const int height = input.ConsumeIntegralInRange<int>(1, 30);
  const std::size_t first_row = input.ConsumeIntegralInRange<std::size_t>(0, height - 1);
  const bool colour = input.ConsumeBool();
  const std::uint64_t length = input.ConsumeIntegralInRange<std::uint64_t>(0, 1000);

  std::optional<ProgressChars> chars;
  switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      chars = ProgressChars::parse(kBlockProgressChars);
      break;
    case 1:
      chars = ProgressChars::parse(kAsciiProgressChars);
      break;
    default:
      chars = ProgressChars::parse(printable(input.ConsumeRandomLengthString(16)));
      break;
  }
  if (!chars) {
    return 0;
  }

  testing::FakeConsoleApi console = testing::FakeConsoleApi::tty(width, height);
  testing::FakeOutput err(true);
  testing::FakeClock clock;
  testing::FakeEnvironment env;
  if (!colour) {
    env.set("NO_COLOR", "1");
  }
  const SpinnerFrames spinner =
      input.ConsumeBool() ? SpinnerFrames(kAsciiSpinnerFrames) : SpinnerFrames(kSpinnerFrames);
  StandardErrorColour decided(env, console);
  ProgressLine line(length, *chars, spinner, console, err, clock, decided);

  TerminalModel screen(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < first_row; ++y) {
    screen.put_text(y, "keep");
  }
  const std::vector<std::string> kept = screen.row(0);
  screen.move_to(first_row);

  const auto check_frame = [&] {
    screen.write(err.text());
    err.clear();
    const std::size_t origin = first_row - std::min(first_row, screen.scrolled());
    FUZZ_CHECK(screen.scrolled() <= first_row);
    if (line.rows_drawn() > 0) {
      FUZZ_CHECK(screen.cursor_row() == origin + line.rows_drawn() - 1);
    } else {
      FUZZ_CHECK(screen.cursor_row() == origin);
    }
  };

  std::uint64_t position = 0;
  while (input.remaining_bytes() > 0) {
    clock.advance(1s);
    if (input.ConsumeBool()) {
      position = input.ConsumeIntegralInRange<std::uint64_t>(0, length + 1);
      line.set_position(position);
    } else if (input.ConsumeBool()) {
      line.set_message(std::string(
          kMessages[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kMessages) - 1)]));
    } else {
      line.set_message(printable(input.ConsumeRandomLengthString(64)));
    }
    check_frame();
  }
  line.finish_and_clear();
  check_frame();

  const std::size_t origin = first_row - screen.scrolled();
  FUZZ_CHECK(screen.cursor_row() == origin && screen.cursor_column() == 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    if (y < origin) {
      FUZZ_CHECK(screen.row(y) == kept);
      continue;
    }
    for (const std::string& cell : screen.row(y)) {
      FUZZ_CHECK(cell.empty());
    }
  }
  return 0;
}
