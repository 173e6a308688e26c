// The Windows implementations of the process-level seams, against the real
// system (under Wine in the cross build).

#include "countdown/ctrl_c_watcher.hpp"
#include "domain/time_spec.hpp"
#include "os/process/environment.hpp"
#include "os/time/local_clock.hpp"
#include "os/time/monotonic_clock.hpp"

#include <windows.h>

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace nocto {
namespace {

TEST(Win32Environment, ReadsUnsetEmptyUnicodeAndLongValues) {
  const Environment& env = process_environment();
  SetEnvironmentVariableW(L"NOCTO_TEST_VALUE", nullptr);
  EXPECT_EQ(env.get("NOCTO_TEST_VALUE"), std::nullopt);

  SetEnvironmentVariableW(L"NOCTO_TEST_VALUE", L"");
  EXPECT_EQ(env.get("NOCTO_TEST_VALUE"), std::optional<std::string>(""));

  SetEnvironmentVariableW(L"NOCTO_TEST_VALUE", L"gr\u00fcn \u2713");
  EXPECT_EQ(env.get("NOCTO_TEST_VALUE"), std::optional<std::string>("gr\u00fcn \u2713"));

  // Longer than the first buffer the implementation tries.
  const std::wstring long_value(1000, L'x');
  SetEnvironmentVariableW(L"NOCTO_TEST_VALUE", long_value.c_str());
  EXPECT_EQ(env.get("NOCTO_TEST_VALUE"), std::optional<std::string>(std::string(1000, 'x')));
  SetEnvironmentVariableW(L"NOCTO_TEST_VALUE", nullptr);
}

TEST(Win32Clock, SleepsAtLeastUntilTheDeadline) {
  MonotonicClock& clock = system_monotonic_clock();
  const std::chrono::nanoseconds start = clock.now();
  clock.sleep_for(std::chrono::milliseconds(30));
  const std::chrono::nanoseconds slept = clock.now() - start;
  EXPECT_GE(slept, std::chrono::milliseconds(30));
  // Never goes backwards.
  EXPECT_GE(clock.now(), start + slept);
}

TEST(Win32LocalClock, AgreesWithTheSystemsLocalTime) {
  // The portable time-zone arithmetic over the system's UTC clock and rules
  // finds the wall clock reading two seconds on from the local time of day
  // that Windows itself gives, between one and two seconds from now.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const unsigned later =
        (before.wHour * 3600u + before.wMinute * 60u + before.wSecond + 2) % 86400;
    Result<std::chrono::nanoseconds, std::string> wait = system_local_clock().until(WallTime{
        static_cast<std::uint8_t>(later / 3600), static_cast<std::uint8_t>(later / 60 % 60),
        static_cast<std::uint8_t>(later % 60)});
    SYSTEMTIME after{};
    GetLocalTime(&after);
    ASSERT_TRUE(wait.ok()) << wait.error();
    if (before.wSecond != after.wSecond) {
      continue;  // a second boundary in between: read again
    }
    EXPECT_GT(wait.value(), std::chrono::seconds(1) - std::chrono::milliseconds(1));
    EXPECT_LE(wait.value(), std::chrono::seconds(2));
    return;
  }
  FAIL() << "the clock never held still for one reading";
}

TEST(Win32CtrlCPlatform, DescribesErrorsWithTheSystemsMessages) {
  const OsErrorDescription denied = describe(system_ctrl_c_platform(), OsError{5});
  EXPECT_EQ(denied.code, 5);
  EXPECT_EQ(denied.kind, "PermissionDenied");
  // The system's text, without the line break that FormatMessageW ends it with.
  ASSERT_FALSE(denied.message.empty());
  EXPECT_EQ(std::string(" \t\r\n").find(denied.message.back()), std::string::npos)
      << denied.message;
}

}  // namespace
}  // namespace nocto
