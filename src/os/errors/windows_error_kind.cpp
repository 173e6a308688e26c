#include "os/errors/windows_error_kind.hpp"

namespace nocto {

namespace {

// Values of winerror.h; the table is plain data so that it is built and
// tested on every platform.
struct KindOfCode {
  std::int32_t code;
  std::string_view kind;
};

constexpr KindOfCode kKinds[] = {
    {2, "NotFound"},                    // ERROR_FILE_NOT_FOUND
    {3, "NotFound"},                    // ERROR_PATH_NOT_FOUND
    {5, "PermissionDenied"},            // ERROR_ACCESS_DENIED
    {8, "OutOfMemory"},                 // ERROR_NOT_ENOUGH_MEMORY
    {14, "OutOfMemory"},                // ERROR_OUTOFMEMORY
    {17, "CrossesDevices"},             // ERROR_NOT_SAME_DEVICE
    {19, "ReadOnlyFilesystem"},         // ERROR_WRITE_PROTECT
    {39, "StorageFull"},                // ERROR_HANDLE_DISK_FULL
    {80, "AlreadyExists"},              // ERROR_FILE_EXISTS
    {87, "InvalidInput"},               // ERROR_INVALID_PARAMETER
    {109, "BrokenPipe"},                // ERROR_BROKEN_PIPE
    {112, "StorageFull"},               // ERROR_DISK_FULL
    {120, "Unsupported"},               // ERROR_CALL_NOT_IMPLEMENTED
    {121, "TimedOut"},                  // ERROR_SEM_TIMEOUT
    {132, "NotSeekable"},               // ERROR_SEEK_ON_DEVICE
    {145, "DirectoryNotEmpty"},         // ERROR_DIR_NOT_EMPTY
    {170, "ResourceBusy"},              // ERROR_BUSY
    {183, "AlreadyExists"},             // ERROR_ALREADY_EXISTS
    {206, "InvalidFilename"},           // ERROR_FILENAME_EXCED_RANGE
    {223, "FileTooLarge"},              // ERROR_FILE_TOO_LARGE
    {232, "BrokenPipe"},                // ERROR_NO_DATA
    {258, "TimedOut"},                  // WAIT_TIMEOUT
    {267, "NotADirectory"},             // ERROR_DIRECTORY
    {336, "IsADirectory"},              // ERROR_DIRECTORY_NOT_SUPPORTED
    {995, "TimedOut"},                  // ERROR_OPERATION_ABORTED
    {1131, "Deadlock"},                 // ERROR_POSSIBLE_DEADLOCK
    {1142, "TooManyLinks"},             // ERROR_TOO_MANY_LINKS
    {1231, "NetworkUnreachable"},       // ERROR_NETWORK_UNREACHABLE
    {1232, "HostUnreachable"},          // ERROR_HOST_UNREACHABLE
    {1295, "FilesystemQuotaExceeded"},  // ERROR_DISK_QUOTA_EXCEEDED
    {1460, "TimedOut"},                 // ERROR_TIMEOUT
    {1921, "FilesystemLoop"},           // ERROR_CANT_RESOLVE_FILENAME
};

}  // namespace

std::string_view windows_error_kind(std::int32_t code) {
  for (const KindOfCode& entry : kKinds) {
    if (entry.code == code) {
      return entry.kind;
    }
  }
  return "Uncategorized";
}

}  // namespace nocto
