#include "countdown/console_status.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace nocto {

namespace {

[[gnu::hot]] void append_remaining(std::string& out, std::uint64_t seconds_left) {
  append_decimal(out, seconds_left / 60);
  out += ':';
  append_two_digits(out, seconds_left % 60);
}

// What the action does to the people at the machine, as a sentence's start.
std::string_view consequence(PowerAction action) {
  switch (action) {
    case PowerAction::hibernate:
      return "The system will hibernate";
    case PowerAction::sleep:
      return "The system will go to sleep";
    case PowerAction::shutdown:
      return "The system will shut down";
    case PowerAction::restart:
      return "The system will restart";
    case PowerAction::logoff:
      return "The current user will be logged off";
    case PowerAction::lock:
      break;
  }
  return "The workstation will be locked";
}

}  // namespace

[[gnu::hot]] void append_countdown_title(std::string& out, PowerAction action,
                                         const std::optional<ClockTime>& target,
                                         std::uint64_t seconds_left) {
  out += "Nocto: ";
  out += keyword(action);
  if (target) {
    out += " at ";
    append_clock_time(out, *target);
    out += " (";
    append_remaining(out, seconds_left);
    out += ')';
  } else {
    out += " in ";
    append_remaining(out, seconds_left);
  }
}

void append_waiting_title(std::string& out, PowerAction action, std::string_view awaited) {
  out += "Nocto: ";
  out += keyword(action);
  out += ", waiting for ";
  out += awaited;
}

[[gnu::hot]] std::uint64_t progress_percent(std::uint64_t total_seconds,
                                            std::uint64_t seconds_left) {
  if (total_seconds == 0 || seconds_left == 0) {
    return 100;
  }
  if (seconds_left >= total_seconds) {
    return 0;
  }
  // Both below 2^63 / 10^9 seconds: the product cannot overflow.
  return (total_seconds - seconds_left) * 100 / total_seconds;
}

[[gnu::hot]] void append_title_sequence(std::string& out, PowerAction action,
                                        const std::optional<ClockTime>& target,
                                        std::uint64_t seconds_left) {
  out += "\x1b]2;";
  append_countdown_title(out, action, target, seconds_left);
  out += "\x1b\\";
}

[[gnu::hot]] void append_progress_sequence(std::string& out, std::uint64_t percent) {
  out += "\x1b]9;4;1;";
  append_decimal(out, percent);
  out += "\x1b\\";
}

NoticeText last_minute_notice(PowerAction action, const std::optional<ClockTime>& target) {
  const std::string when = target ? "at " + format_clock_time(*target) : "in 1 minute";
  NoticeText text;
  text.title = "Nocto: " + std::string(keyword(action)) + " " + when;
  text.body = std::string(consequence(action)) + " " + when +
              ".\nPress Ctrl+C in Nocto's window to cancel.";
  return text;
}

bool hosted_by_terminal(const Environment& env, std::optional<bool> window_hidden) {
  const bool said = env.get("WT_SESSION").has_value() || env.get("ConEmuPID").has_value();
  return said && window_hidden.value_or(true);
}

StatusRoutes status_routes(const TerminalFlags& err, bool console_window, const Environment& env,
                           std::optional<bool> window_hidden, bool notice_elsewhere) {
  StatusRoutes routes;
  if (!err.terminal) {
    routes.notice = notice_elsewhere;
    return routes;
  }
  routes.notice = true;
  if (env.get("TERM") == "dumb") {
    return routes;
  }
  if (!err.console || !console_window) {
    if (err.escape_sequences) {
      routes.title = TitleRoute::escape_sequences;
      routes.progress = ProgressRoute::escape_sequences;
    }
    return routes;
  }
  routes.title = TitleRoute::console;
  if (hosted_by_terminal(env, window_hidden)) {
    if (err.escape_sequences) {
      routes.progress = ProgressRoute::escape_sequences;
    }
  } else {
    routes.progress = ProgressRoute::taskbar;
  }
  return routes;
}

ConsoleCountdownStatus::~ConsoleCountdownStatus() {
  end();
  let_go_of_notice();
}

void ConsoleCountdownStatus::prepare(const Schedule& schedule, PowerAction action) {
  action_ = action;
  target_ = schedule.target_time;
}

void ConsoleCountdownStatus::open() {
  end();
  TerminalFlags flags = terminal_flags(terminal_, StdHandle::error);
  // A terminal that hosts the console shows progress only from an escape
  // sequence, which the console passes on only with escape sequences on;
  // they are put back with the other console modes when the process ends.
  const bool console_window = window_.available();
  // The window is asked only when a terminal's variable is there: most runs
  // need not load what the question takes.
  std::optional<bool> window_hidden;
  if (console_window && hosted_by_terminal(env_, std::nullopt)) {
    window_hidden = window_.window_hidden();
  }
  if (flags.terminal && flags.console && console_window && !flags.escape_sequences &&
      hosted_by_terminal(env_, window_hidden) && env_.get("TERM") != "dumb") {
    if (const std::optional<std::uint32_t> mode = terminal_.console_mode(StdHandle::error);
        mode &&
        terminal_.set_console_mode(StdHandle::error, *mode | kEnableVirtualTerminalProcessing)) {
      flags.escape_sequences = true;
    }
  }
  // Asked only without a terminal: with one, the notice is due anyway.
  const bool notice_elsewhere = !flags.terminal && notice_.reaches_another_session();
  routes_ = status_routes(flags, console_window, env_, window_hidden, notice_elsewhere);
  begun_ = true;
  if (routes_.title == TitleRoute::escape_sequences) {
    (void)err_.write(kPushTitle);
  } else if (routes_.title == TitleRoute::console && !window_.save_title()) {
    routes_.title = TitleRoute::none;
  }
  if (routes_.progress == ProgressRoute::taskbar && !window_.begin_progress()) {
    routes_.progress = ProgressRoute::none;
  }
}

void ConsoleCountdownStatus::waiting(std::string_view awaited) {
  std::string text;
  if (!begun_ || !waiting_) {
    open();
    waiting_ = true;
    if (routes_.progress == ProgressRoute::escape_sequences) {
      text += kIndeterminateProgress;
    } else if (routes_.progress == ProgressRoute::taskbar) {
      window_.set_progress_indeterminate();
    }
  }
  if (routes_.title == TitleRoute::escape_sequences) {
    text += "\x1b]2;";
    append_waiting_title(text, action_, awaited);
    text += "\x1b\\";
  } else if (routes_.title == TitleRoute::console) {
    std::string title;
    append_waiting_title(title, action_, awaited);
    window_.set_title(title);
  }
  if (!text.empty()) {
    (void)err_.write(text);
  }
}

void ConsoleCountdownStatus::begin(std::chrono::nanoseconds total) {
  // The wait for processes goes straight on into the time that runs: the
  // title and the progress stay where they are and change at the first
  // update.
  const bool after_wait = begun_ && waiting_;
  if (!after_wait) {
    open();
  }
  waiting_ = false;
  total_seconds_ = static_cast<std::uint64_t>(total / std::chrono::seconds(1));
  shown_seconds_.reset();
  // A short wait gets no notice because its user has just started it; after
  // a wait for processes, whoever started it may have long gone.
  notice_due_ = routes_.notice && (total > kNoticeLead || after_wait);
}

[[gnu::hot]] void ConsoleCountdownStatus::update(std::chrono::nanoseconds left) {
  if (!begun_) {
    return;
  }
  if (notice_due_ && left > std::chrono::nanoseconds(0) && left <= kNoticeLead) {
    notice_due_ = false;
    show_notice();
  }
  // Whole seconds, as the countdown line shows them; the end itself is not
  // shown, the title is about to go back.
  const auto seconds_left = static_cast<std::uint64_t>(left / std::chrono::seconds(1));
  if (seconds_left == 0 || shown_seconds_ == seconds_left) {
    return;
  }
  shown_seconds_ = seconds_left;
  const std::uint64_t percent = progress_percent(total_seconds_, seconds_left);
  std::string& text = update_text_;
  text.clear();
  switch (routes_.title) {
    case TitleRoute::escape_sequences:
      append_title_sequence(text, action_, target_, seconds_left);
      break;
    case TitleRoute::console:
      append_countdown_title(text, action_, target_, seconds_left);
      window_.set_title(text);
      // Only escape sequences go on to standard error.
      text.clear();
      break;
    case TitleRoute::none:
      break;
  }
  switch (routes_.progress) {
    case ProgressRoute::escape_sequences:
      append_progress_sequence(text, percent);
      break;
    case ProgressRoute::taskbar:
      window_.set_progress(total_seconds_ - std::min(seconds_left, total_seconds_), total_seconds_);
      break;
    case ProgressRoute::none:
      break;
  }
  if (!text.empty()) {
    (void)err_.write(text);
  }
}

void ConsoleCountdownStatus::end() {
  if (!std::exchange(begun_, false)) {
    return;
  }
  waiting_ = false;
  notice_due_ = false;
  // Its buttons would do nothing now.
  if (notice_thread_.joinable()) {
    (void)notice_.withdraw();
  }
  std::string sequences;
  if (routes_.progress == ProgressRoute::escape_sequences) {
    sequences += kClearProgress;
  } else if (routes_.progress == ProgressRoute::taskbar) {
    window_.end_progress();
  }
  if (routes_.title == TitleRoute::escape_sequences) {
    sequences += kPopTitle;
  } else if (routes_.title == TitleRoute::console) {
    window_.restore_title();
  }
  if (!sequences.empty()) {
    (void)err_.write(sequences);
  }
  routes_ = StatusRoutes{};
}

void ConsoleCountdownStatus::postpone(std::chrono::nanoseconds by,
                                      const std::optional<ClockTime>& target) {
  if (!begun_) {
    return;
  }
  target_ = target;
  total_seconds_ += static_cast<std::uint64_t>(by / std::chrono::seconds(1));
  shown_seconds_.reset();
  // A notice already shown told of the old end: the new one gets its own.
  notice_due_ = routes_.notice;
}

std::optional<std::chrono::nanoseconds> ConsoleCountdownStatus::due_before_end() const {
  if (begun_ && notice_due_) {
    return kNoticeLead;
  }
  return std::nullopt;
}

[[gnu::hot]] NoticeAnswer ConsoleCountdownStatus::take_answer() {
  return answer_->exchange(NoticeAnswer::none);
}

void ConsoleCountdownStatus::let_go_of_notice() {
  if (!notice_thread_.joinable()) {
    return;
  }
  if (notice_.withdraw()) {
    notice_thread_.join();
  } else {
    notice_thread_.detach();
  }
}

void ConsoleCountdownStatus::show_notice() {
  // An earlier notice of this countdown (before a postponement) is put away
  // first; its answer, if one still comes, goes nowhere.
  let_go_of_notice();
  answer_ = std::make_shared<std::atomic<NoticeAnswer>>(NoticeAnswer::none);
  notice_.rearm();
  NoticeText text = last_minute_notice(action_, target_);
  try {
    notice_thread_ =
        std::thread([&notice = notice_, answer = answer_, wake = wake_, text = std::move(text)] {
          const NoticeAnswer given = notice.ask(text.title, text.body, kNoticeLead);
          if (given != NoticeAnswer::none) {
            answer->store(given);
            if (wake) {
              wake();
            }
          }
        });
  } catch (const std::system_error&) {
    // No thread, no notice; the countdown goes on as if it had been shown.
  }
}

}  // namespace nocto
