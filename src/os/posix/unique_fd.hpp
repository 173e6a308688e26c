#pragma once

// An owned POSIX file descriptor, closed with close(2) (POSIX builds only).

#include "base/unique_resource.hpp"

#include <unistd.h>

namespace nocto {

struct FdPolicy {
  using Value = int;
  static Value invalid() { return -1; }
  static void close(Value fd) { (void)::close(fd); }
};
using UniqueFd = UniqueResource<FdPolicy>;

}  // namespace nocto
