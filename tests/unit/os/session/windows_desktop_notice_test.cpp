/*
 * Checks which Windows session a desktop notice goes to, what it passes to the message call and
 * how it reads the button that comes back. Each test sets session numbers and results on a
 * recording fake, calls the notice, and compares the log or the returned value. The session choice
 * and the button mapping also run as tables, without a notice object. Order matters in the log:
 * the own session is looked up first, the console session only when that one will not do, and the
 * send comes last.
 */
#include "os/session/windows_desktop_notice.hpp"

#include "win32_fakes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nocto {
namespace {

using namespace std::chrono_literals;

// Logs every call with its arguments; the session numbers and the result of
// each call are set by the test.
class RecordingSessionMessageApi final : public win32::SessionMessageApi {
 public:
  std::uint32_t get_current_process_id() override {
    log.push_back("GetCurrentProcessId()");
    return 4321;
  }
  bool process_id_to_session_id(std::uint32_t process_id, std::uint32_t* session_id) override {
    log.push_back("ProcessIdToSessionId(" + std::to_string(process_id) + ")");
    // An empty own_session plays a failed lookup: the output stays unwritten, so a caller has to
    // check the result before reading it.
    if (!own_session) {
      return false;
    }
    *session_id = *own_session;
    return true;
  }
  std::uint32_t wts_get_active_console_session_id() override {
    log.push_back("WTSGetActiveConsoleSessionId()");
    return console_session;
  }
  // The response is filled in even when sends is false, so a caller that skips the result check
  // would take a button from a box that was never shown.
  bool wts_send_message(std::uint32_t session_id, const char16_t* title, std::uint32_t title_bytes,
                        const char16_t* message, std::uint32_t message_bytes, std::uint32_t style,
                        std::uint32_t timeout_seconds, std::uint32_t* response,
                        bool wait) override {
    log.push_back("WTSSendMessageW(" + std::to_string(session_id) + ", " + testing::ascii(title) +
                  ", " + std::to_string(title_bytes) + ", " + testing::ascii(message) + ", " +
                  std::to_string(message_bytes) + ", " + testing::hex(style) + ", " +
                  std::to_string(timeout_seconds) + ", " + (wait ? "TRUE" : "FALSE") + ")");
    *response = wait ? response_when_waited : 32001;  // IDASYNC
    return sends;
  }
  std::uint32_t response_when_waited = 32000;  // IDTIMEOUT

  // Own and console session differ by default, so a notice sent to the wrong one shows up as a 2
  // in the log instead of a 1.
  std::optional<std::uint32_t> own_session = 1;
  std::uint32_t console_session = 2;
  bool sends = true;
  std::vector<std::string> log;
};

TEST(WindowsDesktopNotice, GoesToNoctosOwnSessionWithoutWaiting) {
  RecordingSessionMessageApi api;
  WindowsDesktopNotice notice(api);
  EXPECT_TRUE(notice.show("Nocto: lock in 1 minute", "Bye.", 60s));
  // The whole log is compared, so a needless query of the console session would fail too. The
  // title's 23 characters take two bytes each, hence 46, and the body's 4 give 8.
  EXPECT_EQ(api.log, (std::vector<std::string>{
                         "GetCurrentProcessId()", "ProcessIdToSessionId(4321)",
                         // Lengths in bytes, without the terminating NUL; MB_OK |
                         // MB_ICONWARNING | MB_TOPMOST; 60 seconds; bWait FALSE.
                         "WTSSendMessageW(1, \"Nocto: lock in 1 minute\", 46, \"Bye.\", 8, "
                         "0x40030, 60, FALSE)"}));
}

// An empty own means the lookup failed; an empty expected means there is no session to show a
// notice in.
struct SessionCase {
  std::string name;
  std::optional<std::uint32_t> own;
  std::uint32_t console;
  std::optional<std::uint32_t> expected;
};

class NoticeSession : public ::testing::TestWithParam<SessionCase> {};

// A non-zero own session wins even over a different console session (3 over 1). Zero or unknown
// falls back to the console session, unless that is 0 or 0xFFFFFFFF, which leaves no session at
// all.
TEST_P(NoticeSession, Decides) {
  RecordingSessionMessageApi api;
  api.own_session = GetParam().own;
  api.console_session = GetParam().console;
  EXPECT_EQ(notice_session(api), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeSession,
    ::testing::Values(SessionCase{"OwnSession", 3, 1, 3},
                      // Task Scheduler running it as SYSTEM: nobody sees
                      // session 0, the person at the console does.
                      SessionCase{"ServicesSessionGoesToTheConsole", 0, 1, 1},
                      SessionCase{"UnknownSessionGoesToTheConsole", std::nullopt, 5, 5},
                      SessionCase{"NoConsoleSession", 0, 0xFFFFFFFF, std::nullopt},
                      SessionCase{"ConsoleInServicesSession", 0, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

TEST(WindowsDesktopNotice, ReachesAnotherSessionOnlyFromTheServicesSession) {
  struct Case {
    std::optional<std::uint32_t> own;
    bool expected;
  };
  // The unknown session is the odd case: the notice would go to console session 1, yet the answer
  // is false, because only a known session 0 counts.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{3, false}, Case{std::nullopt, false}}) {
    RecordingSessionMessageApi api;
    api.own_session = c.own;
    api.console_session = 1;
    WindowsDesktopNotice notice(api);
    EXPECT_EQ(notice.reaches_another_session(), c.expected) << c.own.value_or(0xFFFFFFFF);
  }
}

TEST(WindowsDesktopNotice, NoSessionOrAFailedSendIsOnlyAFalse) {
  RecordingSessionMessageApi api;
  api.own_session = 0;
  api.console_session = 0xFFFFFFFF;
  WindowsDesktopNotice notice(api);
  EXPECT_FALSE(notice.show("t", "b", 60s));
  // The console query is the last entry, so nothing was sent without a session.
  EXPECT_EQ(api.log.back(), "WTSGetActiveConsoleSessionId()");
  api.own_session = 0;
  // The same notice object now finds session 1, so the session is looked up again for each show
  // and not remembered.
  api.console_session = 1;
  api.sends = false;
  EXPECT_FALSE(notice.show("t", "b", 60s));
  EXPECT_EQ(api.log.back(), "WTSSendMessageW(1, \"t\", 2, \"b\", 2, 0x40030, 60, FALSE)");
}

TEST(WindowsDesktopNotice, AskWaitsForCancelTryAgainOrContinueWithTheirMeaningUnderTheBody) {
  RecordingSessionMessageApi api;
  api.response_when_waited = 10;  // IDTRYAGAIN
  WindowsDesktopNotice notice(api);
  EXPECT_EQ(notice.ask("T", "B", 60s), NoticeAnswer::postpone);
  // The expected byte count is twice body.size(), which holds only while kButtonsHelp is plain
  // ASCII, one char for each UTF-16 unit.
  const std::string body = "B\n\n" + std::string(kButtonsHelp);
  // MB_CANCELTRYCONTINUE | MB_ICONWARNING | MB_TOPMOST; bWait TRUE.
  EXPECT_EQ(api.log.back(), "WTSSendMessageW(1, \"T\", 2, \"" + body + "\", " +
                                std::to_string(body.size() * 2) + ", 0x40036, 60, TRUE)");
  // A box that cannot be taken down is not waited for.
  EXPECT_FALSE(notice.withdraw());
}

TEST(WindowsDesktopNotice, AskWithoutASessionOrASendIsNoAnswer) {
  RecordingSessionMessageApi api;
  // The fake holds a cancel throughout, so none can only come from the failed send and then from
  // the lack of a session, not from the response.
  api.response_when_waited = 2;  // IDCANCEL
  api.sends = false;
  WindowsDesktopNotice notice(api);
  EXPECT_EQ(notice.ask("T", "B", 60s), NoticeAnswer::none);
  api.sends = true;
  api.own_session = 0;
  api.console_session = 0xFFFFFFFF;
  EXPECT_EQ(notice.ask("T", "B", 60s), NoticeAnswer::none);
}

struct AnswerCase {
  std::string name;
  std::uint32_t response;
  NoticeAnswer answer;
};

class MessageBoxAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Of the values in the table only 2 and 10 give an answer; Continue, a time-out and a box not
// waited for all come out as none.
TEST_P(MessageBoxAnswer, Maps) {
  EXPECT_EQ(notice_answer(GetParam().response), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxAnswer,
                         ::testing::Values(AnswerCase{"Cancel", 2, NoticeAnswer::cancel},
                                           AnswerCase{"TryAgain", 10, NoticeAnswer::postpone},
                                           AnswerCase{"Continue", 11, NoticeAnswer::none},
                                           AnswerCase{"TimedOut", 32000, NoticeAnswer::none},
                                           AnswerCase{"NotWaitedFor", 32001, NoticeAnswer::none},
                                           // Buttons this box does not have (OK, Retry, Yes) are no
                                           // answer, never a cancel.
                                           AnswerCase{"Ok", 1, NoticeAnswer::none},
                                           AnswerCase{"Retry", 4, NoticeAnswer::none},
                                           AnswerCase{"Yes", 6, NoticeAnswer::none},
                                           AnswerCase{"Zero", 0, NoticeAnswer::none}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                           // GoogleTest puts this into the test's name, so it must be unique in
                           // the table and hold only letters, digits and underscores.
                           return info.param.name;
                         });

}  // namespace
}  // namespace nocto
