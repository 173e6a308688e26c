// The error seam, each call forwarded unchanged to the system.

#include "os/errors/windows_error_api.hpp"

#include "os/errors/system_error_calls_win32.hpp"

namespace nocto::win32 {

namespace {

class SystemErrorApi final : public SystemErrorCalls<ErrorApi> {};

}  // namespace

// Never destroyed: the Ctrl+C watcher looks up error messages through it
// until the process ends.
ErrorApi& system_error_api() {
  static SystemErrorApi& api = *new SystemErrorApi;
  return api;
}

}  // namespace nocto::win32
