// The trail on Linux: each line sent as one datagram to the log socket, in
// the form syslog(3) gives it, so that the journal (or a syslog daemon) files
// it under "nocto" with the process id.
//
// syslog(3) itself is not called: it always sends to /dev/log, which leaves a
// test no way to keep its lines out of the machine's own journal, and it
// waits when the log's queue is full. Here the socket can be named
// (NOCTO_LOG_SOCKET), and the send never waits: a log that is missing, slow
// or full loses the line, and the plan goes on.

#include "os/trail/trail.hpp"

#include "os/posix/unique_fd.hpp"
#include "os/trail/syslog_datagram.hpp"

#include <cstring>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace nocto {

namespace {

SyslogTime local_syslog_time() {
  SyslogTime time;
  const ::time_t now = ::time(nullptr);
  struct tm local {};
  if (::localtime_r(&now, &local) == nullptr) {
    return time;
  }
  time.month = static_cast<unsigned>(local.tm_mon + 1);
  time.day = static_cast<unsigned>(local.tm_mday);
  time.hour = static_cast<unsigned>(local.tm_hour);
  time.minute = static_cast<unsigned>(local.tm_min);
  time.second = static_cast<unsigned>(local.tm_sec);
  return time;
}

class SyslogTrail final : public Trail {
 public:
  void record(TrailLevel level, std::string_view line) override {
    const char* named = ::secure_getenv(std::string(kLogSocketVariable).c_str());
    const std::string_view path = named != nullptr ? std::string_view(named) : kDefaultLogSocket;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(where.sun_path)) {
      return;
    }
    std::memcpy(where.sun_path, path.data(), path.size());
    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
      return;
    }
    const std::string datagram =
        syslog_datagram(level, local_syslog_time(), static_cast<std::uint32_t>(::getpid()), line);
    (void)::sendto(socket.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&where), sizeof(where));
  }
};

}  // namespace

Trail& system_trail() {
  static SyslogTrail trail;
  return trail;
}

}  // namespace nocto
