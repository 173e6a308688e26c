#include "countdown/console_status.hpp"

#include "console_fakes.hpp"
#include "fakes.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace nocto {
namespace {

using namespace std::chrono_literals;
using testing::FakeConsoleApi;
using testing::FakeDesktopNotice;
using testing::FakeEnvironment;
using testing::FakeOutput;

constexpr ClockTime k1430{14, 30, 0, false};

struct TitleCase {
  PowerAction action;
  std::optional<ClockTime> target;
  std::uint64_t seconds_left;
  std::string expected;
};

class CountdownTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(CountdownTitle, Forms) {
  const TitleCase& c = GetParam();
  std::string title = "kept ";
  append_countdown_title(title, c.action, c.target, c.seconds_left);
  EXPECT_EQ(title, "kept " + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountdownTitle,
    ::testing::Values(
        TitleCase{PowerAction::shutdown, std::nullopt, 754, "Nocto: shutdown in 12:34"},
        TitleCase{PowerAction::shutdown, k1430, 754, "Nocto: shutdown at 14:30:00 (12:34)"},
        // Minutes are not split into hours; seconds keep two digits.
        TitleCase{PowerAction::hibernate, std::nullopt, 7499, "Nocto: hibernate in 124:59"},
        TitleCase{PowerAction::lock, std::nullopt, 5, "Nocto: lock in 0:05"},
        TitleCase{PowerAction::logoff, ClockTime{23, 59, 59, true}, 61,
                  "Nocto: logoff at 23:59:60 (1:01)"}));

TEST(ProgressPercent, WholePercentGoneByWithinTheBounds) {
  EXPECT_EQ(progress_percent(300, 299), 0u);
  EXPECT_EQ(progress_percent(300, 297), 1u);
  EXPECT_EQ(progress_percent(300, 150), 50u);
  EXPECT_EQ(progress_percent(300, 1), 99u);
  EXPECT_EQ(progress_percent(300, 0), 100u);
  EXPECT_EQ(progress_percent(300, 400), 0u);
  EXPECT_EQ(progress_percent(kMaxDurationSeconds, 1), 99u);
}

TEST(StatusSequences, TitleAndProgressAreOperatingSystemCommands) {
  std::string sequences;
  append_title_sequence(sequences, PowerAction::lock, std::nullopt, 5);
  append_progress_sequence(sequences, 42);
  EXPECT_EQ(sequences, "\x1b]2;Nocto: lock in 0:05\x1b\\\x1b]9;4;1;42\x1b\\");
}

TEST(LastMinuteNotice, SaysWhatHappensWhenAndHowToStopIt) {
  const NoticeText at = last_minute_notice(PowerAction::shutdown, k1430);
  EXPECT_EQ(at.title, "Nocto: shutdown at 14:30:00");
  EXPECT_EQ(at.body,
            "The system will shut down at 14:30:00.\nPress Ctrl+C in Nocto's window to cancel.");
  const NoticeText in = last_minute_notice(PowerAction::logoff, std::nullopt);
  EXPECT_EQ(in.title, "Nocto: logoff in 1 minute");
  EXPECT_EQ(in.body,
            "The current user will be logged off in 1 minute.\n"
            "Press Ctrl+C in Nocto's window to cancel.");
  for (const PowerAction action : kAllPowerActions) {
    EXPECT_NE(last_minute_notice(action, std::nullopt).body.find(" will "), std::string::npos);
  }
}

// Standard error as a pipe, a tty, a classic console with escape sequences
// off or on, a console inside Windows Terminal or ConEmu, and an MSYS
// terminal.
TerminalFlags flags(bool terminal, bool escape_sequences, bool console) {
  TerminalFlags f;
  f.terminal = terminal;
  f.escape_sequences = escape_sequences;
  f.console = console;
  return f;
}

struct RouteCase {
  std::string name;
  TerminalFlags err;
  bool console_window;
  FakeEnvironment env;
  StatusRoutes expected;
  // What the console's window says: hidden, shown, or cannot be asked.
  std::optional<bool> window_hidden = std::nullopt;
  // Whether a notice reaches another session than this process's.
  bool notice_elsewhere = false;
};

class StatusRouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(StatusRouteTable, Decides) {
  EXPECT_EQ(status_routes(GetParam().err, GetParam().console_window, GetParam().env,
                          GetParam().window_hidden, GetParam().notice_elsewhere),
            GetParam().expected)
      << GetParam().name;
}

constexpr auto kNone = TitleRoute::none;
constexpr auto kTitleEsc = TitleRoute::escape_sequences;
constexpr auto kTitleConsole = TitleRoute::console;
constexpr auto kNoProgress = ProgressRoute::none;
constexpr auto kProgressEsc = ProgressRoute::escape_sequences;
constexpr auto kTaskbar = ProgressRoute::taskbar;

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusRouteTable,
    ::testing::Values(
        RouteCase{"pipe", flags(false, false, false), false, {}, {kNone, kNoProgress, false}},
        // Run as SYSTEM from Task Scheduler with its output in a file: the
        // person at the console still gets the notice, nothing else.
        RouteCase{"pipe as SYSTEM",
                  flags(false, false, false),
                  true,
                  {},
                  {kNone, kNoProgress, true},
                  std::nullopt,
                  true},
        RouteCase{"pipe in Windows Terminal",
                  flags(false, false, false),
                  true,
                  {{"WT_SESSION", "x"}},
                  {kNone, kNoProgress, false}},
        // A Linux tty reads as a console that takes escape sequences.
        RouteCase{"tty",
                  flags(true, true, true),
                  false,
                  {{"TERM", "xterm"}},
                  {kTitleEsc, kProgressEsc, true}},
        RouteCase{"tty without TERM",
                  flags(true, true, true),
                  false,
                  {},
                  {kTitleEsc, kProgressEsc, true}},
        RouteCase{"tty in a Windows Terminal variable",
                  flags(true, true, true),
                  false,
                  {{"WT_SESSION", "x"}},
                  {kTitleEsc, kProgressEsc, true}},
        RouteCase{"dumb tty",
                  flags(true, true, true),
                  false,
                  {{"TERM", "dumb"}},
                  {kNone, kNoProgress, true}},
        RouteCase{
            "classic console", flags(true, false, true), true, {}, {kTitleConsole, kTaskbar, true}},
        RouteCase{"classic console with escape sequences on",
                  flags(true, true, true),
                  true,
                  {},
                  {kTitleConsole, kTaskbar, true}},
        RouteCase{"Windows Terminal",
                  flags(true, true, true),
                  true,
                  {{"WT_SESSION", "0c5b9a4e"}},
                  {kTitleConsole, kProgressEsc, true}},
        RouteCase{"Windows Terminal, escape sequences off",
                  flags(true, false, true),
                  true,
                  {{"WT_SESSION", "0c5b9a4e"}},
                  {kTitleConsole, kNoProgress, true}},
        RouteCase{"Windows Terminal, its window hidden",
                  flags(true, true, true),
                  true,
                  {{"WT_SESSION", "0c5b9a4e"}},
                  {kTitleConsole, kProgressEsc, true},
                  true},
        // Started from Windows Terminal into a classic window of its own
        // (start, a shortcut): the variable is inherited, the window shows.
        RouteCase{"classic console with an inherited WT_SESSION",
                  flags(true, true, true),
                  true,
                  {{"WT_SESSION", "0c5b9a4e"}},
                  {kTitleConsole, kTaskbar, true},
                  false},
        RouteCase{"ConEmu",
                  flags(true, true, true),
                  true,
                  {{"ConEmuPID", "4242"}},
                  {kTitleConsole, kProgressEsc, true}},
        RouteCase{"dumb console",
                  flags(true, false, true),
                  true,
                  {{"TERM", "dumb"}},
                  {kNone, kNoProgress, true}},
        RouteCase{"MSYS terminal",
                  flags(true, true, false),
                  true,
                  {{"TERM", "xterm"}},
                  {kTitleEsc, kProgressEsc, true}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) {
      std::string name;
      for (const char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// Logs every call the status makes on the console's window.
class RecordingWindow final : public ConsoleWindow {
 public:
  bool available() const override { return is_console; }
  bool save_title() override {
    calls.push_back("save_title");
    return title_saves;
  }
  void set_title(std::string_view title) override {
    calls.push_back("set_title " + std::string(title));
  }
  void restore_title() override { calls.push_back("restore_title"); }
  bool begin_progress() override {
    calls.push_back("begin_progress");
    return has_taskbar;
  }
  void set_progress(std::uint64_t completed, std::uint64_t total) override {
    calls.push_back("set_progress " + std::to_string(completed) + "/" + std::to_string(total));
  }
  void set_progress_indeterminate() override { calls.push_back("set_progress_indeterminate"); }
  void end_progress() override { calls.push_back("end_progress"); }
  std::optional<bool> window_hidden() override {
    calls.push_back("window_hidden");
    return hidden;
  }

  bool is_console = false;
  // Cannot be told, unless a test says.
  std::optional<bool> hidden;
  bool title_saves = true;
  bool has_taskbar = true;
  std::vector<std::string> calls;
};

class ConsoleStatus : public ::testing::Test {
 protected:
  // begin for total, then updates every 500 ms from just under total down
  // to left, and end.
  void count(ConsoleCountdownStatus& status, std::chrono::nanoseconds total,
             std::chrono::nanoseconds down_to) {
    status.begin(total);
    for (std::chrono::nanoseconds left = total - 1ms; left >= down_to; left -= 500ms) {
      status.update(left);
    }
    status.end();
  }

  FakeOutput err{true};
  FakeConsoleApi term = FakeConsoleApi::tty(80, 24);
  FakeEnvironment env{{"TERM", "xterm-256color"}};
  RecordingWindow window;
  FakeDesktopNotice notice;
};

TEST_F(ConsoleStatus, TerminalGetsTheTitleAndProgressOnceASecondInTheTitleStack) {
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{3, std::nullopt}, PowerAction::lock);
    count(status, 3s, 0ms);
    // A second end puts nothing back twice.
    status.end();
  }
  EXPECT_EQ(err.text(),
            "\x1b[22;0t"
            "\x1b]2;Nocto: lock in 0:02\x1b\\\x1b]9;4;1;33\x1b\\"
            "\x1b]2;Nocto: lock in 0:01\x1b\\\x1b]9;4;1;66\x1b\\"
            "\x1b]9;4;0\x1b\\\x1b[23;0t");
  EXPECT_TRUE(window.calls.empty());
  EXPECT_TRUE(notice.shown().empty());
}

TEST_F(ConsoleStatus, ClockTimeTitle) {
  ConsoleCountdownStatus status(err, term, env, window, notice);
  status.prepare(Schedule{754, k1430}, PowerAction::shutdown);
  status.begin(755s);
  status.update(754s + 300ms);
  EXPECT_EQ(err.text(),
            "\x1b[22;0t\x1b]2;Nocto: shutdown at 14:30:00 (12:34)\x1b\\\x1b]9;4;1;0\x1b\\");
  status.end();
}

TEST_F(ConsoleStatus, NothingOffATerminalOrOnADumbOne) {
  struct Case {
    bool dumb;
    // The notice reaches another session (run as SYSTEM).
    bool elsewhere;
    std::size_t notices;
  };
  // The notice is no terminal's business: TERM=dumb still gets it; a pipe
  // gets it only when the notice reaches someone this process's console
  // cannot.
  for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 1}}) {
    FakeOutput pipe{false};
    FakeConsoleApi redirected;
    FakeDesktopNotice shown_to;
    shown_to.another_session = c.elsewhere;
    FakeEnvironment vars;
    if (c.dumb) {
      vars.set("TERM", "dumb");
    }
    FakeOutput console_err{true};
    {
      ConsoleCountdownStatus status(c.dumb ? console_err : pipe, c.dumb ? term : redirected, vars,
                                    window, shown_to);
      status.prepare(Schedule{90, std::nullopt}, PowerAction::sleep);
      count(status, 90s, 0ms);
    }  // waits for the notice's thread
    EXPECT_EQ(pipe.text(), "") << c.dumb << c.elsewhere;
    EXPECT_EQ(console_err.text(), "") << c.dumb << c.elsewhere;
    EXPECT_TRUE(window.calls.empty()) << c.dumb << c.elsewhere;
    EXPECT_EQ(shown_to.shown().size(), c.notices) << c.dumb << c.elsewhere;
  }
}

TEST_F(ConsoleStatus, ClassicConsoleSetsTheTitleAndTheTaskbarThroughCallsAndPutsThemBack) {
  term.modes = {{StdHandle::error, 0x0003}};
  window.is_console = true;
  env = FakeEnvironment{};
  ConsoleCountdownStatus status(err, term, env, window, notice);
  status.prepare(Schedule{3, std::nullopt}, PowerAction::restart);
  count(status, 3s, 0ms);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(window.calls, (std::vector<std::string>{
                              "save_title", "begin_progress", "set_title Nocto: restart in 0:02",
                              "set_progress 1/3", "set_title Nocto: restart in 0:01",
                              "set_progress 2/3", "end_progress", "restore_title"}));
}

TEST_F(ConsoleStatus, ATitleThatCannotBeReadIsLeftAloneAndNoTaskbarMeansNoProgress) {
  term.modes = {{StdHandle::error, 0x0003}};
  window.is_console = true;
  window.title_saves = false;
  window.has_taskbar = false;
  env = FakeEnvironment{};
  ConsoleCountdownStatus status(err, term, env, window, notice);
  status.prepare(Schedule{3, std::nullopt}, PowerAction::restart);
  count(status, 3s, 0ms);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"save_title", "begin_progress"}));
  EXPECT_EQ(err.text(), "");
}

// Windows Terminal: the title through the console, which the terminal shows;
// the progress as OSC 9;4, with escape sequences switched on for it.
TEST_F(ConsoleStatus, WindowsTerminalGetsTheProgressAsEscapeSequences) {
  term.modes = {{StdHandle::error, 0x0003}};
  window.is_console = true;
  env = FakeEnvironment{{"WT_SESSION", "1"}};
  ConsoleCountdownStatus status(err, term, env, window, notice);
  status.prepare(Schedule{2, std::nullopt}, PowerAction::sleep);
  count(status, 2s, 0ms);
  EXPECT_EQ(term.calls, (std::vector<std::string>{"set_console_mode 2 7"}));
  EXPECT_EQ(err.text(), "\x1b]9;4;1;50\x1b\\\x1b]9;4;0\x1b\\");
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"window_hidden", "save_title",
                                      "set_title Nocto: sleep in 0:01", "restore_title"}));
}

// A classic console window started from Windows Terminal inherits
// WT_SESSION, but its window is shown: the progress goes on its taskbar
// button, and no escape sequence is switched on for it.
TEST_F(ConsoleStatus, AnInheritedTerminalVariableInAShownWindowGetsTheTaskbar) {
  term.modes = {{StdHandle::error, 0x0003}};
  window.is_console = true;
  window.hidden = false;
  env = FakeEnvironment{{"WT_SESSION", "1"}};
  ConsoleCountdownStatus status(err, term, env, window, notice);
  status.prepare(Schedule{2, std::nullopt}, PowerAction::sleep);
  count(status, 2s, 0ms);
  EXPECT_TRUE(term.calls.empty());
  EXPECT_EQ(err.text(), "");
  ASSERT_GE(window.calls.size(), 3u);
  EXPECT_EQ(window.calls[0], "window_hidden");
  EXPECT_EQ(window.calls[2], "begin_progress");
}

TEST_F(ConsoleStatus, WindowsTerminalWithoutEscapeSequencesGetsNoProgress) {
  term.modes = {{StdHandle::error, 0x0003}};
  window.is_console = true;
  term.set_mode_succeeds = false;
  env = FakeEnvironment{{"WT_SESSION", "1"}};
  ConsoleCountdownStatus status(err, term, env, window, notice);
  status.prepare(Schedule{2, std::nullopt}, PowerAction::sleep);
  count(status, 2s, 0ms);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"window_hidden", "save_title",
                                      "set_title Nocto: sleep in 0:01", "restore_title"}));
}

TEST_F(ConsoleStatus, OneNoticeAMinuteBeforeTheEnd) {
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{61, k1430}, PowerAction::shutdown);
    status.begin(61s);
    status.update(61s - 1ms);
    status.update(60s + 499ms);
    EXPECT_TRUE(notice.shown().empty());
    status.update(59s + 999ms);
    status.update(59s + 499ms);
    status.update(2s);
    status.end();
  }
  // Shown from its own thread, which the status has waited for by now.
  const std::vector<FakeDesktopNotice::Shown> shown = notice.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Nocto: shutdown at 14:30:00");
  EXPECT_EQ(shown[0].body,
            "The system will shut down at 14:30:00.\nPress Ctrl+C in Nocto's window to cancel.");
  EXPECT_EQ(shown[0].timeout, 60s);
}

TEST_F(ConsoleStatus, NoNoticeForAMinuteOrLessNorAfterTheEndNorAfterACancel) {
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{60, std::nullopt}, PowerAction::lock);
    count(status, 60s, 0ms);
    // Asleep through the end: the first update after waking finds none left.
    status.begin(300s);
    status.update(299s);
    status.update(0s);
    status.end();
    // Cancelled earlier than a minute before the end.
    status.begin(300s);
    status.update(90s);
    status.end();
    status.update(30s);
  }
  EXPECT_TRUE(notice.shown().empty());
}

// The wait for processes: the title names them with the action, the
// progress is under way with no value, and both go straight on into the
// time that runs, with nothing put back in between.
TEST_F(ConsoleStatus, WaitingThenCountingOnATerminal) {
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{2, std::nullopt}, PowerAction::hibernate);
    status.waiting("ffmpeg (4242), rsync (4301)");
    status.waiting("rsync (4301)");
    count(status, 2s, 0ms);
  }
  EXPECT_EQ(err.text(),
            "\x1b[22;0t"
            "\x1b]9;4;3\x1b\\\x1b]2;Nocto: hibernate, waiting for ffmpeg (4242), rsync (4301)\x1b\\"
            "\x1b]2;Nocto: hibernate, waiting for rsync (4301)\x1b\\"
            "\x1b]2;Nocto: hibernate in 0:01\x1b\\\x1b]9;4;1;50\x1b\\"
            "\x1b]9;4;0\x1b\\\x1b[23;0t");
}

TEST_F(ConsoleStatus, WaitingThenCountingOnAClassicConsole) {
  term.modes = {{StdHandle::error, 0x0003}};
  window.is_console = true;
  env = FakeEnvironment{};
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{2, std::nullopt}, PowerAction::lock);
    status.waiting("render (7)");
    count(status, 2s, 0ms);
  }
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"save_title", "begin_progress", "set_progress_indeterminate",
                                      "set_title Nocto: lock, waiting for render (7)",
                                      "set_title Nocto: lock in 0:01", "set_progress 1/2",
                                      "end_progress", "restore_title"}));
}

// A wait of a minute or less gets no notice because its user has just
// started it; after processes, whoever started it may have long gone.
TEST_F(ConsoleStatus, AfterAWaitAMinuteOrLessStillGetsItsNotice) {
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{60, std::nullopt}, PowerAction::lock);
    status.waiting("render (7)");
    count(status, 60s, 0ms);
  }
  const std::vector<FakeDesktopNotice::Shown> shown = notice.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Nocto: lock in 1 minute");
}

// Postponed while still waiting: the time that then runs shows the new time
// of day in its title and its notice.
TEST_F(ConsoleStatus, APostponementWhileWaitingIsWhatTheCountdownShows) {
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{90, k1430}, PowerAction::shutdown);
    status.waiting("render (7)");
    status.postpone(600s, ClockTime{14, 40, 0, false});
    count(status, 90s, 0ms);
  }
  EXPECT_NE(err.text().find("\x1b]2;Nocto: shutdown at 14:40:00 (1:29)\x1b\\"), std::string::npos)
      << err.text();
  EXPECT_EQ(err.text().find("14:30:00"), std::string::npos);
  const std::vector<FakeDesktopNotice::Shown> shown = notice.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Nocto: shutdown at 14:40:00");
}

TEST_F(ConsoleStatus, ANoticeThatFailsChangesNothing) {
  const auto run = [&](bool shown) {
    notice.result = shown;
    FakeOutput terminal{true};
    ConsoleCountdownStatus status(terminal, term, env, window, notice);
    status.prepare(Schedule{120, std::nullopt}, PowerAction::lock);
    count(status, 120s, 0ms);
    return terminal.text();
  };
  const std::string failed = run(false);
  EXPECT_EQ(run(true), failed);
  EXPECT_EQ(notice.shown().size(), 2u);
  EXPECT_TRUE(failed.ends_with("\x1b]9;4;0\x1b\\\x1b[23;0t"));
}

TEST_F(ConsoleStatus, TheNoticesAnswerComesOutOnceAndTheNoticeIsWithdrawnAtTheEnd) {
  notice.answer = NoticeAnswer::postpone;
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    std::atomic<int> wakes{0};
    status.on_answer([&wakes] { ++wakes; });
    status.prepare(Schedule{61, k1430}, PowerAction::shutdown);
    status.begin(61s);
    status.update(59s);
    // The answer is given on the notice's own thread, which then wakes the
    // countdown: by then the answer is there to take.
    for (int i = 0; i < 2000 && wakes.load() == 0; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(status.take_answer(), NoticeAnswer::postpone);
    EXPECT_EQ(status.take_answer(), NoticeAnswer::none);
    status.end();
    EXPECT_EQ(notice.withdrawals(), 1);
  }
  // The status's end waits for a notice that can be withdrawn.
  EXPECT_GE(notice.withdrawals(), 1);
}

TEST_F(ConsoleStatus, AMovedEndBringsANewNoticeAndTheTitleFollowsIt) {
  {
    ConsoleCountdownStatus status(err, term, env, window, notice);
    status.prepare(Schedule{61, k1430}, PowerAction::shutdown);
    status.begin(61s);
    status.update(59s);
    // Postponed by 10 minutes: the whole wait is now 661 s, to 14:40:00.
    status.postpone(600s, ClockTime{14, 40, 0, false});
    status.update(658s + 500ms);
    status.update(59s);
    status.end();
  }
  const std::vector<FakeDesktopNotice::Shown> shown = notice.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Nocto: shutdown at 14:30:00");
  EXPECT_EQ(shown[1].title, "Nocto: shutdown at 14:40:00");
  // The progress counts against the new whole wait.
  EXPECT_NE(err.text().find("\x1b]2;Nocto: shutdown at 14:40:00 (10:58)\x1b\\\x1b]9;4;1;0\x1b\\"),
            std::string::npos)
      << err.text();
}

}  // namespace
}  // namespace nocto
