/*
 * Checks the names given to Win32 error codes, passed as plain numbers, and the fallback for the
 * rest.
 */
#include "os/errors/windows_error_kind.hpp"

#include <gtest/gtest.h>

namespace nocto {
namespace {

TEST(WindowsErrorKind, NamesTheCommonCodes) {
  EXPECT_EQ(windows_error_kind(5), "PermissionDenied");  // ERROR_ACCESS_DENIED
  EXPECT_EQ(windows_error_kind(2), "NotFound");          // ERROR_FILE_NOT_FOUND
  EXPECT_EQ(windows_error_kind(8), "OutOfMemory");       // ERROR_NOT_ENOUGH_MEMORY
  EXPECT_EQ(windows_error_kind(87), "InvalidInput");     // ERROR_INVALID_PARAMETER
  EXPECT_EQ(windows_error_kind(120), "Unsupported");     // ERROR_CALL_NOT_IMPLEMENTED
  EXPECT_EQ(windows_error_kind(1460), "TimedOut");       // ERROR_TIMEOUT
}

// Zero, a negative value and a real code without a name of its own all end in the same fallback,
// so a caller gets a name in each case.
TEST(WindowsErrorKind, OtherCodesAreUncategorized) {
  EXPECT_EQ(windows_error_kind(0), "Uncategorized");
  EXPECT_EQ(windows_error_kind(6), "Uncategorized");  // ERROR_INVALID_HANDLE
  EXPECT_EQ(windows_error_kind(-1), "Uncategorized");
}

}  // namespace
}  // namespace nocto
