#pragma once

// Console modes that this process changes, and how they are put back.

#include "os/terminal/console_api.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nocto {

// Console input mode flags: processed input (Ctrl+C is a signal, not a
// character to read), QuickEdit (selecting text with the mouse, which holds
// every console write until the selection ends) and the flag without which
// SetConsoleMode leaves QuickEdit and insert mode as they are.
inline constexpr std::uint32_t kEnableProcessedInput = 0x0001;
inline constexpr std::uint32_t kEnableQuickEditMode = 0x0040;
inline constexpr std::uint32_t kEnableExtendedFlags = 0x0080;

// A console that remembers, for each standard handle, the mode it had before
// the first change made through it, and can put those modes back. A console's
// mode outlives the process that set it: the shell and the next program in
// the same window inherit whatever is left.
//
// Every call but set_console_mode is passed on unchanged. Setting a handle
// back to its remembered mode forgets it. Safe to use from more than one
// thread.
class RestoringConsoleApi final : public ConsoleApi {
 public:
  explicit RestoringConsoleApi(ConsoleApi& system) : system_(system) {}

  std::optional<std::uint32_t> console_mode(StdHandle handle) override;
  bool set_console_mode(StdHandle handle, std::uint32_t mode) override;
  std::optional<std::string> file_name(StdHandle handle) override {
    return system_.file_name(handle);
  }
  [[gnu::hot]] std::optional<ConsoleScreenInfo> screen_info() override {
    return system_.screen_info();
  }
  [[gnu::hot]] bool set_cursor_position(ConsoleCoord position) override {
    return system_.set_cursor_position(position);
  }
  [[gnu::hot]] bool fill_characters(char c, std::uint32_t count, ConsoleCoord start) override {
    return system_.fill_characters(c, count, start);
  }
  [[gnu::hot]] bool fill_attributes(std::uint16_t attributes, std::uint32_t count,
                                    ConsoleCoord start) override {
    return system_.fill_attributes(attributes, count, start);
  }
  bool same_screen(StdHandle a, StdHandle b) override { return system_.same_screen(a, b); }

  // Puts every changed mode back, the latest change first, and forgets them.
  // A mode that cannot be put back is forgotten too: there is nothing more to
  // try.
  void restore_console_modes();

 private:
  struct Changed {
    StdHandle handle;
    std::uint32_t original;
  };

  ConsoleApi& system_;
  std::mutex mutex_;
  std::vector<Changed> changed_;
};

// This process's console, through which every mode change is made, so that
// the process can put the modes back before it ends.
RestoringConsoleApi& process_console_api();

// Switches QuickEdit off and processed input on in the console's input mode
// for its lifetime, and puts the mode back when it ends. With QuickEdit on,
// one stray click into the window would hold the countdown's next write, and
// with it the action, until someone pressed a key; without processed input
// (a console inherited so) Ctrl+C would arrive as a character to read, which
// nothing reads, rather than cancel.
//
// The mode is changed through standard input when that is the console, and
// through the console's own input (CONIN$) when standard input is redirected
// but the output is shown on the console. Nothing is done when the mode
// needs no change or there is no console.
class QuickEditPause {
 public:
  explicit QuickEditPause(ConsoleApi& console);
  ~QuickEditPause();
  QuickEditPause(const QuickEditPause&) = delete;
  QuickEditPause& operator=(const QuickEditPause&) = delete;

 private:
  ConsoleApi& console_;
  StdHandle input_ = StdHandle::input;
  std::optional<std::uint32_t> original_;
};

}  // namespace nocto
