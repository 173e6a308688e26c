#include "os/posix/unix_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace nocto {

namespace {

using Clock = std::chrono::steady_clock;

// How long to wait before trying again a listener whose backlog was full.
constexpr std::chrono::milliseconds kBacklogRetry{10};

// Milliseconds to the deadline, rounded up; 0 or less once it has passed.
long long milliseconds_left(Clock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

}  // namespace

Result<UniqueFd, int> connect_unix_stream(std::string_view path, bool abstract,
                                          Clock::time_point deadline) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // An abstract name starts with a NUL and is counted by the length given; a
  // path needs its own NUL after it.
  const std::size_t start = abstract ? 1 : 0;
  const std::size_t used = start + path.size() + (abstract ? 0 : 1);
  if (used > sizeof(where.sun_path)) {
    return make_err(ENAMETOOLONG);
  }
  std::memcpy(where.sun_path + start, path.data(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + used);

  // Non-blocking: a blocking connect to a listener whose backlog is full
  // waits for it to accept, with no deadline.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    return make_err(errno);
  }
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&where), length) == 0) {
      return fd;
    }
    const int error = errno;
    const long long left = milliseconds_left(deadline);
    if (error == EAGAIN) {
      // The backlog is full; a Unix socket says so at once rather than
      // waiting, and can be asked again.
      if (left <= 0) {
        return make_err(ETIMEDOUT);
      }
      (void)::poll(nullptr, 0, static_cast<int>(std::min<long long>(left, kBacklogRetry.count())));
      continue;
    }
    if (error != EINPROGRESS && error != EINTR) {
      return make_err(error);
    }
    // The connection goes on without us, and is done once the socket can be
    // written.
    pollfd ready{fd.get(), POLLOUT, 0};
    for (;;) {
      const long long wait = milliseconds_left(deadline);
      if (wait <= 0) {
        return make_err(ETIMEDOUT);
      }
      const int n = ::poll(&ready, 1, static_cast<int>(std::min<long long>(wait, 60'000)));
      if (n > 0) {
        break;
      }
      if (n < 0 && errno != EINTR) {
        return make_err(errno);
      }
    }
    int result = 0;
    socklen_t size = sizeof(result);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &result, &size) != 0) {
      return make_err(errno);
    }
    if (result != 0) {
      return make_err(result);
    }
    return fd;
  }
}

}  // namespace nocto
