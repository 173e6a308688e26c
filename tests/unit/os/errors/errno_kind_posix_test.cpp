/*
 * Checks the names given to errno values; zero, negative values and real codes without a name,
 * such as ENOTSOCK, share one fallback.
 */
#include "os/errors/errno_kind.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace nocto {
namespace {

TEST(ErrnoKind, NamesTheCategoryOrUncategorized) {
  struct Case {
    int code;
    std::string_view kind;
  };
  // Two codes may share a name, as EPERM and EACCES do.
  for (const Case& c :
       {Case{EPERM, "PermissionDenied"}, Case{EACCES, "PermissionDenied"}, Case{ENOENT, "NotFound"},
        Case{EINTR, "Interrupted"}, Case{EAGAIN, "WouldBlock"}, Case{ENOSYS, "Unsupported"},
        Case{EDQUOT, "FilesystemQuotaExceeded"}, Case{0, "Uncategorized"},
        Case{-1, "Uncategorized"}, Case{ENOTSOCK, "Uncategorized"}}) {
    EXPECT_EQ(errno_kind(c.code), c.kind) << c.code;
  }
}

}  // namespace
}  // namespace nocto
