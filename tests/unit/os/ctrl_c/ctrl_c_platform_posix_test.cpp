/*
 * Pins down how errno values turn into kind names and texts: EACCES and EPERM share one kind, and
 * an unmapped number still gets a kind instead of failing.
 */
#include "countdown/ctrl_c_watcher.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace nocto {
namespace {

TEST(PosixCtrlCErrors, KindsAndMessagesOfErrnoValues) {
  CtrlCPlatform& platform = system_ctrl_c_platform();
  EXPECT_EQ(platform.error_kind(EACCES), "PermissionDenied");
  EXPECT_EQ(platform.error_kind(EPERM), "PermissionDenied");
  EXPECT_EQ(platform.error_kind(ENOMEM), "OutOfMemory");
  EXPECT_EQ(platform.error_kind(EAGAIN), "WouldBlock");
  EXPECT_EQ(platform.error_kind(EINVAL), "InvalidInput");
  EXPECT_EQ(platform.error_kind(ENOENT), "NotFound");
  EXPECT_EQ(platform.error_kind(9999), "Uncategorized");
  EXPECT_EQ(platform.error_message(EACCES), "Permission denied");
  // EAGAIN is 11 on Linux; its text sits inside escaped quotes.
  EXPECT_EQ(describe(platform, OsError{EAGAIN}).debug_form(),
            "Os { code: 11, kind: WouldBlock, message: \"Resource temporarily unavailable\" }");
}

}  // namespace
}  // namespace nocto
