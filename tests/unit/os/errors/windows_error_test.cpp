/*
 * Checks how a Windows error becomes a code and a line of text for the user. The last error is
 * read first and brought into HRESULT form; that code then looks up the system's message, which is
 * converted to UTF-8 and trimmed, and text() joins the two. FakeErrorApi supplies the messages and
 * records calls and buffers, so that call order and release can be checked too.
 */
#include "os/errors/windows_error.hpp"

#include "win32_fakes.hpp"

#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

using testing::FakeErrorApi;

struct CodeCase {
  std::uint32_t last_error;
  std::uint32_t code;
  // The code as text: eight upper-case hex digits, padded with zeros.
  const char* shown;
};

class SystemErrorCode : public ::testing::TestWithParam<CodeCase> {};

// Positive values (as signed) are Win32 errors and take the HRESULT form;
// zero and values that are already HRESULTs (negative) stay as they are.
TEST_P(SystemErrorCode, IsFormedFromLastError) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(windows_error_code(c.last_error), c.code);
  EXPECT_EQ((WindowsError{c.code, ""}.text()), c.shown);
}

// The form is the low 16 bits with 0x80070000 set above them: 0x00012345 keeps 0x2345 and becomes
// 0x80072345. From 0x80000000 on the sign bit is set and the value passes through.
INSTANTIATE_TEST_SUITE_P(Codes, SystemErrorCode,
                         ::testing::Values(CodeCase{5, 0x80070005, "0x80070005"},
                                           CodeCase{0, 0, "0x00000000"},
                                           CodeCase{1, 0x80070001, "0x80070001"},
                                           // Only the low 16 bits of a large Win32 value survive.
                                           CodeCase{0x00012345, 0x80072345, "0x80072345"},
                                           CodeCase{0x7FFFFFFF, 0x8007FFFF, "0x8007FFFF"},
                                           CodeCase{0x80000000, 0x80000000, "0x80000000"},
                                           CodeCase{0xC0000005, 0xC0000005, "0xC0000005"},
                                           CodeCase{0xFFFFFFFF, 0xFFFFFFFF, "0xFFFFFFFF"}));

TEST(SystemErrorText, IsMessageSpaceAndCodeInParentheses) {
  EXPECT_EQ((WindowsError{0x80070005, "Access is denied."}.text()),
            "Access is denied. (0x80070005)");
  // Without a message the code stands alone, with no space or parentheses.
  EXPECT_EQ((WindowsError{0x8007000A, ""}.text()), "0x8007000A");
}

struct MessageCase {
  const char* name;
  // UTF-16 as the system hands it over, which may hold unpaired surrogates.
  std::u16string system_text;
  std::string message;
};

class SystemMessage : public ::testing::TestWithParam<MessageCase> {};

// The message as shown: converted to UTF-8 and stripped of trailing white
// space, with the buffer released.
TEST_P(SystemMessage, IsConvertedAndTrimmed) {
  FakeErrorApi api;
  // Messages are filed under the HRESULT form, not under the bare Win32 code 5.
  api.messages[0x80070005] = GetParam().system_text;
  EXPECT_EQ(system_message(api, 0x80070005), GetParam().message);
  // The system allocates the message buffer and the caller has to free it; freeing comes last
  // because the text is converted out of it first.
  EXPECT_TRUE(api.allocated.empty());
  EXPECT_EQ(api.log.back(), "LocalFree()");
}

// Trimming works from the end only, so white space in front or inside stays. A proper surrogate
// pair becomes one four-byte character, while each unpaired half becomes U+FFFD (ef bf bd); a pair
// in the wrong order therefore gives two.
INSTANTIATE_TEST_SUITE_P(
    Messages, SystemMessage,
    ::testing::Values(MessageCase{"CarriageReturnLineFeed", u"Access is denied.\r\n",
                                  "Access is denied."},
                      MessageCase{"EveryTrailingSpaceKind", u"Busy. \t\n\v\f\r \r\n", "Busy."},
                      MessageCase{"InnerAndLeadingSpaceKept", u" a \r\n b\n", " a \r\n b"},
                      MessageCase{"OnlySpace", u" \r\n", ""},
                      MessageCase{"NotAscii", u"Zugriff verweigert \u2013 \u00e4\r\n",
                                  "Zugriff verweigert \xe2\x80\x93 \xc3\xa4"},
                      MessageCase{"SurrogatePair", u"\U0001F512.", "\xf0\x9f\x94\x92."},
                      MessageCase{"LoneHighSurrogateAtEnd", std::u16string(u"x") + char16_t(0xD83D),
                                  "x\xef\xbf\xbd"},
                      MessageCase{"LoneLowSurrogate",
                                  std::u16string(u"x") + char16_t(0xDD12) + u"y", "x\xef\xbf\xbdy"},
                      MessageCase{"PairInWrongOrder",
                                  std::u16string() + char16_t(0xDD12) + char16_t(0xD83D) + u"!",
                                  "\xef\xbf\xbd\xef\xbf\xbd!"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(SystemMessageLookup, PassesTheFixedArguments) {
  FakeErrorApi api;
  // No message is filed for this code, so the result is empty; with no buffer handed out,
  // LocalFree must not appear in the log.
  EXPECT_EQ(system_message(api, 0x80070002), "");
  EXPECT_EQ(api.log,
            std::vector<std::string>{"FormatMessageW(0x1300, null, 0x80070002, 0, 0, null)"});
}

TEST(LastSystemError, ReadsLastErrorBeforeLookingUpItsMessage) {
  FakeErrorApi api;
  api.last_error = 5;
  api.messages[0x80070005] = u"Access is denied.\r\n";
  const WindowsError error = last_windows_error(api);
  EXPECT_EQ(error.code, 0x80070005u);
  EXPECT_EQ(error.text(), "Access is denied. (0x80070005)");
  // Later system calls may overwrite the thread's last error, so it has to be fetched before the
  // message lookup.
  EXPECT_EQ(api.log.front(), "GetLastError()");
}

}  // namespace
}  // namespace nocto
