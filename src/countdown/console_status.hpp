#pragma once

// The countdown's status outside its line, on a console: the window's title,
// the progress on the taskbar button or the terminal's tab, and one notice to
// the people at the machine a minute before the action.

#include "countdown/countdown_status.hpp"
#include "domain/power_action.hpp"
#include "domain/time_spec.hpp"
#include "os/process/environment.hpp"
#include "os/session/desktop_notice.hpp"
#include "os/terminal/console_api.hpp"
#include "os/terminal/output.hpp"
#include "os/window/console_window.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace nocto {

// Appends the window title for seconds left: "Nocto: shutdown in 12:34", or
// "Nocto: shutdown at 14:30:00 (12:34)" when there is a target time. Minutes
// are not split into hours, as on the countdown line. Plain ASCII in both
// modes.
void append_countdown_title(std::string& out, PowerAction action,
                            const std::optional<ClockTime>& target, std::uint64_t seconds_left);

// Appends the window title while the countdown waits for processes to end:
// "Nocto: shutdown, waiting for ffmpeg (4242)".
void append_waiting_title(std::string& out, PowerAction action, std::string_view awaited);

// The whole percent of total gone by when left remains, 0 to 100.
std::uint64_t progress_percent(std::uint64_t total_seconds, std::uint64_t seconds_left);

// The escape sequences of a terminal that takes them: the title inside the
// xterm title stack (saved before the first, put back after the last), and
// the progress that Windows Terminal and ConEmu show on the taskbar button
// and the tab. Terminals ignore operating-system commands they do not know.
inline constexpr std::string_view kPushTitle = "\x1b[22;0t";
inline constexpr std::string_view kPopTitle = "\x1b[23;0t";
inline constexpr std::string_view kClearProgress = "\x1b]9;4;0\x1b\\";
// Work under way whose end is not known: the wait for processes.
inline constexpr std::string_view kIndeterminateProgress = "\x1b]9;4;3\x1b\\";
// The title of append_countdown_title as an OSC 2 sequence.
void append_title_sequence(std::string& out, PowerAction action,
                           const std::optional<ClockTime>& target, std::uint64_t seconds_left);
void append_progress_sequence(std::string& out, std::uint64_t percent);

// The last-minute notice: what happens, when, and how to stop it (its
// buttons, or Ctrl+C in Nocto's window).
struct NoticeText {
  std::string title;
  std::string body;
};

NoticeText last_minute_notice(PowerAction action, const std::optional<ClockTime>& target);

// How long before the end the notice is shown, and how long it stays up. A
// wait no longer than this gets none: the user has just started it.
inline constexpr std::chrono::seconds kNoticeLead{60};

// Where the title and the progress go.
enum class TitleRoute : std::uint8_t {
  none,
  // OSC 2 inside the title stack, on standard error.
  escape_sequences,
  // GetConsoleTitleW and SetConsoleTitleW.
  console,
};

enum class ProgressRoute : std::uint8_t {
  none,
  // OSC 9;4 on standard error.
  escape_sequences,
  // ITaskbarList3 on the console's window.
  taskbar,
};

struct StatusRoutes {
  TitleRoute title = TitleRoute::none;
  ProgressRoute progress = ProgressRoute::none;
  bool notice = false;
  friend bool operator==(const StatusRoutes&, const StatusRoutes&) = default;
};

// Whether a Windows console is shown by a terminal that draws the window
// itself (Windows Terminal sets WT_SESSION, ConEmu sets ConEmuPID for the
// programs in its tabs) rather than by the classic console window. Such a
// terminal shows progress from OSC 9;4, and the console's own window is
// hidden, so its taskbar button would show nothing. The variables are
// inherited, also by a classic console window started from such a terminal,
// so the window has the last word: hidden means a terminal draws it, shown
// means the classic window does; the variables alone decide only when the
// window cannot be asked (window_hidden nothing). Whether escape sequences
// are on tells them apart no better: Nocto turns them on for colour in the
// classic window too, which shows no progress from them.
bool hosted_by_terminal(const Environment& env, std::optional<bool> window_hidden);

// Where the status goes for standard error with these flags, console_window
// telling whether a console there is a Windows console with a window to call
// (on Linux a tty reads as a console too). Nothing of it when standard error
// is not a terminal (a pipe, a file), but the notice when the notice reaches
// another session than this process's (as SYSTEM from Task Scheduler, where
// nobody sees the console or the file); no title and no progress on
// TERM=dumb.
// A Windows console gets its title through console calls (a terminal that
// hosts it shows that title too), and its progress as escape sequences when
// a terminal hosts it and escape sequences are on, or on the classic
// window's taskbar button otherwise. Any other terminal gets both as escape
// sequences.
StatusRoutes status_routes(const TerminalFlags& err, bool console_window, const Environment& env,
                           std::optional<bool> window_hidden = std::nullopt,
                           bool notice_elsewhere = false);

// The status of a countdown on the console of standard error. Made once for
// the process; prepare names what the next countdown counts down to. The
// notice is shown from a thread of its own, so that a slow desktop never
// holds up the countdown or the action; that thread is waited for only when
// this is destroyed, after the run.
class ConsoleCountdownStatus final : public CountdownStatus {
 public:
  ConsoleCountdownStatus(OutputStream& err, ConsoleApi& terminal, const Environment& env,
                         ConsoleWindow& window, DesktopNotice& notice)
      : err_(err), terminal_(terminal), env_(env), window_(window), notice_(notice) {}
  ~ConsoleCountdownStatus() override;
  ConsoleCountdownStatus(const ConsoleCountdownStatus&) = delete;
  ConsoleCountdownStatus& operator=(const ConsoleCountdownStatus&) = delete;

  void prepare(const Schedule& schedule, PowerAction action);
  // Called from the notice's thread once an answer is left, so that a
  // countdown waiting for its end with no line to draw looks at it now.
  void on_answer(std::function<void()> wake) { wake_ = std::move(wake); }

  void waiting(std::string_view awaited) override;
  void begin(std::chrono::nanoseconds total) override;
  void update(std::chrono::nanoseconds left) override;
  void end() override;
  void postpone(std::chrono::nanoseconds by, const std::optional<ClockTime>& target) override;
  std::optional<std::chrono::nanoseconds> due_before_end() const override;
  NoticeAnswer take_answer() override;

 private:
  // Decides where the status goes and saves the title there.
  void open();
  void show_notice();
  // Lets the notice's thread go: told to stop, and waited for when it will
  // stop soon; left to end on its own otherwise (a message box that cannot
  // be taken down), its answer going nowhere.
  void let_go_of_notice();

  OutputStream& err_;
  ConsoleApi& terminal_;
  const Environment& env_;
  ConsoleWindow& window_;
  DesktopNotice& notice_;

  PowerAction action_ = PowerAction::shutdown;
  std::optional<ClockTime> target_;

  bool begun_ = false;
  // Begun for a wait for processes, before the time runs.
  bool waiting_ = false;
  StatusRoutes routes_;
  std::uint64_t total_seconds_ = 0;
  // The seconds left that the title shows, so that it changes once a second.
  std::optional<std::uint64_t> shown_seconds_;
  // The title or the sequences of one update, kept so that its room is
  // allocated once rather than once a second.
  std::string update_text_;
  bool notice_due_ = false;
  std::thread notice_thread_;
  // Where the notice's thread leaves the answer; shared with it, so that a
  // thread left to end on its own never writes into a destroyed status.
  std::shared_ptr<std::atomic<NoticeAnswer>> answer_ =
      std::make_shared<std::atomic<NoticeAnswer>>(NoticeAnswer::none);
  std::function<void()> wake_;
};

}  // namespace nocto
