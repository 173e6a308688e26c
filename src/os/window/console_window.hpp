#pragma once

// The window a console program is shown in, as far as the countdown uses it
// beyond its text: the window's title and the progress on its taskbar button.
// A Windows console takes both through calls; a terminal that takes escape
// sequences is driven by those instead, through the standard error stream.

#include <cstdint>
#include <optional>
#include <string_view>

namespace nocto {

class ConsoleWindow {
 public:
  virtual ~ConsoleWindow() = default;

  // Whether the console is one whose window takes these calls: a Windows
  // console. Not on Linux, where a terminal takes escape sequences instead.
  virtual bool available() const = 0;

  // Whether the console's own window is hidden, as a pseudo-console's is
  // when a terminal (Windows Terminal, ConEmu) draws the text itself;
  // nothing when that cannot be told (no window, not Windows).
  virtual std::optional<bool> window_hidden() { return std::nullopt; }

  // Reads the console's title, so that restore_title can put it back. False
  // when there is no console title to set (no console, Linux) or it cannot be
  // read: a title that cannot be put back is not changed.
  virtual bool save_title() = 0;
  // Sets the console's title (UTF-8); only after a save_title that succeeded.
  virtual void set_title(std::string_view title) = 0;
  // Puts the saved title back; nothing when none was saved.
  virtual void restore_title() = 0;

  // Starts showing progress on the taskbar button of the console's window.
  // False when there is no such button to show it on.
  virtual bool begin_progress() = 0;
  // completed out of total, after a begin_progress that succeeded.
  virtual void set_progress(std::uint64_t completed, std::uint64_t total) = 0;
  // Shows work under way whose end is not known, after a begin_progress that
  // succeeded; the next set_progress shows a value again.
  virtual void set_progress_indeterminate() = 0;
  // Takes the progress off the button and lets go of what begin_progress
  // took; nothing without a begin.
  virtual void end_progress() = 0;
};

// A window that has neither: everything is refused or ignored.
class NoConsoleWindow final : public ConsoleWindow {
 public:
  bool available() const override { return false; }
  bool save_title() override { return false; }
  void set_title(std::string_view) override {}
  void restore_title() override {}
  bool begin_progress() override { return false; }
  void set_progress(std::uint64_t, std::uint64_t) override {}
  void set_progress_indeterminate() override {}
  void end_progress() override {}
};

// This process's console window: the Windows console's, or on Linux none (a
// terminal there takes the title and the progress as escape sequences).
ConsoleWindow& system_console_window();

}  // namespace nocto
