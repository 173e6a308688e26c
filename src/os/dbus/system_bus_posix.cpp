#include "os/dbus/system_bus_posix.hpp"

#include "os/errors/errno_text.hpp"
#include "os/posix/unix_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace nocto {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kHelloSerial = 1;
// The most signals kept while a reply is awaited; more are dropped.
constexpr std::size_t kMaxKeptSignals = 64;
// The longest line the bus may send while authenticating.
constexpr std::size_t kMaxAuthLine = 16384;
// The most descriptors one message may bring. A reply Nocto waits for
// brings one at most; more are closed as they come, and the message counts
// as having lost them.
constexpr std::size_t kMaxFdsPerMessage = 16;

// Milliseconds to the deadline, rounded up; 0 or less once it has passed.
long long milliseconds_left(Clock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

Result<UniqueFd, int> connect_to(const dbus::SocketAddress& address, Clock::time_point deadline) {
  return connect_unix_stream(address.path, address.abstract, deadline);
}

BusError local_failure(std::string text) {
  return BusError{std::string(), std::move(text)};
}

// One message read back, with the descriptors that came with its bytes.
struct Received {
  dbus::Message message;
  std::vector<UniqueFd> fds;
  // More came than a message may bring, and the rest were closed.
  bool fds_lost = false;
};

// The bus's side of one exchange, read and written without blocking past the
// deadline.
class Channel {
 public:
  Channel(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  void set_deadline(Clock::time_point deadline) { deadline_ = deadline; }

  // Whether a whole message is already here, to be read without waiting.
  bool message_buffered() const {
    Result<std::optional<std::size_t>, std::string> size = dbus::message_size(in_);
    // A broken one is "here" too: reading it reports the break.
    return !size || (size.value() && in_.size() >= *size.value());
  }

  // Waits until the socket has something to read (true), wake can be read
  // or the deadline has passed (false).
  Result<bool, std::string> wait_readable_or(int wake) {
    for (;;) {
      const long long left = milliseconds_left(deadline_);
      if (left <= 0) {
        return false;
      }
      pollfd ready[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
      const int n =
          ::poll(ready, wake >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60'000)));
      if (n < 0 && errno != EINTR) {
        return make_err("Could not wait for the bus: " + errno_text_and_number(errno));
      }
      if (n > 0) {
        if (wake >= 0 && ready[1].revents != 0) {
          return false;
        }
        return true;
      }
    }
  }

  Status<std::string> send(std::string_view bytes) {
    while (!bytes.empty()) {
      if (Status<std::string> ready = wait_for(POLLOUT); !ready) {
        return ready;
      }
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR || errno == EAGAIN) {
          continue;
        }
        return make_err("Could not write to the system bus: " + errno_text_and_number(errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return Ok{};
  }

  // One line of the authentication, without its "\r\n".
  Result<std::string, std::string> line() {
    for (;;) {
      const std::size_t end = in_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = in_.substr(0, end);
        in_.erase(0, end + 2);
        return line;
      }
      if (in_.size() > kMaxAuthLine) {
        return make_err(std::string("The system bus sent an overlong line"));
      }
      if (Status<std::string> more = receive(4096); !more) {
        return make_err(std::move(more.error()));
      }
      // No message has begun yet: descriptors now belong to none.
      fds_.clear();
      fds_lost_ = false;
    }
  }

  // The next whole message, and the descriptors that came with it. Nothing
  // past the message's end is read, so that the descriptors that come in
  // the meantime are the ones sent with its bytes.
  Result<Received, std::string> message() {
    for (;;) {
      Result<std::optional<std::size_t>, std::string> size = dbus::message_size(in_);
      if (!size) {
        return make_err(unreadable(size.error()));
      }
      const std::size_t need = size.value() ? *size.value() : kFixedHeaderSize;
      if (size.value() && in_.size() >= need) {
        Result<dbus::Message, std::string> parsed =
            dbus::parse_message(std::string_view(in_).substr(0, need));
        in_.erase(0, need);
        Received received{dbus::Message{}, std::move(fds_), fds_lost_};
        fds_.clear();
        fds_lost_ = false;
        if (!parsed) {
          return make_err(unreadable(parsed.error()));
        }
        received.message = std::move(parsed).value();
        return received;
      }
      if (Status<std::string> more = receive(need - in_.size()); !more) {
        return make_err(std::move(more.error()));
      }
    }
  }

  static std::string unreadable(const std::string& why) {
    return "Could not read the system bus's reply: " + why;
  }

 private:
  static constexpr std::size_t kFixedHeaderSize = 16;

  Status<std::string> wait_for(short events) {
    for (;;) {
      const long long left = milliseconds_left(deadline_);
      if (left <= 0) {
        return make_err("No reply from the system bus: " + errno_text_and_number(ETIMEDOUT));
      }
      pollfd ready{fd_, events, 0};
      const int n = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60'000)));
      if (n > 0) {
        return Ok{};
      }
      if (n < 0 && errno != EINTR) {
        return make_err("Could not wait for the system bus: " + errno_text_and_number(errno));
      }
    }
  }

  // Reads at most limit bytes.
  Status<std::string> receive(std::size_t limit) {
    if (Status<std::string> ready = wait_for(POLLIN); !ready) {
      return ready;
    }
    char data[4096];
    iovec part{data, std::min(sizeof(data), limit)};
    // Room for as many descriptors as a message may bring: the kernel closes
    // any more that came, and says so with MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerMessage)];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    const ssize_t got = ::recvmsg(fd_, &header, MSG_CMSG_CLOEXEC);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        return Ok{};
      }
      return make_err("Could not read from the system bus: " + errno_text_and_number(errno));
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
        continue;
      }
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        UniqueFd owned(fd);
        if (fds_.size() < kMaxFdsPerMessage) {
          fds_.push_back(std::move(owned));
        } else {
          fds_lost_ = true;
        }
      }
    }
    if ((header.msg_flags & MSG_CTRUNC) != 0) {
      fds_lost_ = true;
    }
    if (got == 0) {
      return make_err(std::string("The system bus closed the connection"));
    }
    in_.append(data, static_cast<std::size_t>(got));
    return Ok{};
  }

  int fd_;
  Clock::time_point deadline_;
  std::string in_;
  // The descriptors that came since the current message began.
  std::vector<UniqueFd> fds_;
  bool fds_lost_ = false;
};

}  // namespace

std::string system_bus_address() {
  const char* from_environment = ::secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return std::string(from_environment != nullptr ? std::string_view(from_environment)
                                                 : dbus::kDefaultSystemBusAddress);
}

Result<UniqueFd, int> connect_to_bus(std::string_view address, Clock::time_point deadline) {
  std::optional<std::vector<dbus::SocketAddress>> sockets = dbus::unix_sockets(address);
  if (!sockets) {
    return make_err(EINVAL);
  }
  int last = EINVAL;
  for (const dbus::SocketAddress& socket : *sockets) {
    Result<UniqueFd, int> connected = connect_to(socket, deadline);
    if (connected) {
      return connected;
    }
    last = connected.error();
  }
  return make_err(last);
}

struct BusConnection::State {
  State(int socket, Clock::time_point deadline) : channel(socket, deadline) {}
  Channel channel;
  std::uint32_t next_serial = 1;
  // Signals read while waiting for a reply, for next_signal.
  std::vector<dbus::Message> signals;
};

BusConnection::BusConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
BusConnection::BusConnection(BusConnection&&) noexcept = default;
BusConnection& BusConnection::operator=(BusConnection&&) noexcept = default;
BusConnection::~BusConnection() = default;

Result<BusConnection, BusError> BusConnection::open(int socket, uid_t uid, PassFds pass_fds,
                                                    Clock::time_point deadline) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
    return make_err(
        local_failure("Could not set up the system bus's socket: " + errno_text_and_number(errno)));
  }
  auto state = std::make_unique<State>(socket, deadline);
  Channel& bus = state->channel;
  // Who we are comes from the socket itself (SO_PEERCRED); the bus only
  // checks that we claim the same.
  const auto step = [&](std::string_view send, std::string_view expect,
                        const char* refused) -> Status<std::string> {
    if (Status<std::string> sent = bus.send(send); !sent) {
      return sent;
    }
    Result<std::string, std::string> answer = bus.line();
    if (!answer) {
      return make_err(std::move(answer.error()));
    }
    if (answer.value().compare(0, expect.size(), expect) != 0) {
      return make_err(std::string(refused));
    }
    return Ok{};
  };
  if (Status<std::string> done = step(dbus::external_auth_line(static_cast<std::uint32_t>(uid)),
                                      "OK ", "The system bus refused to let this user in");
      !done) {
    return make_err(local_failure(std::move(done.error())));
  }
  if (pass_fds == PassFds::yes) {
    if (Status<std::string> done = step("NEGOTIATE_UNIX_FD\r\n", "AGREE_UNIX_FD",
                                        "The system bus cannot pass file descriptors");
        !done) {
      return make_err(local_failure(std::move(done.error())));
    }
  }
  // Hello goes out with BEGIN, and the first call right behind it: its reply
  // is read with that call's.
  const std::optional<std::string> hello = dbus::marshal_method_call(
      {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}},
      kHelloSerial);
  if (!hello) {
    return make_err(local_failure("Could not make the call: " + errno_text_and_number(EINVAL)));
  }
  if (Status<std::string> sent = bus.send("BEGIN\r\n" + *hello); !sent) {
    return make_err(local_failure(std::move(sent.error())));
  }
  state->next_serial = kHelloSerial + 1;
  return BusConnection(std::move(state));
}

Result<BusReply, BusError> BusConnection::call(const dbus::MethodCall& call,
                                               Clock::time_point deadline) {
  Channel& bus = state_->channel;
  bus.set_deadline(deadline);
  const std::uint32_t serial = state_->next_serial++;
  const std::optional<std::string> request = dbus::marshal_method_call(call, serial);
  if (!request) {
    return make_err(local_failure("Could not make the call: " + errno_text_and_number(EINVAL)));
  }
  if (Status<std::string> sent = bus.send(*request); !sent) {
    return make_err(local_failure(std::move(sent.error())));
  }
  for (;;) {
    Result<Received, std::string> next = bus.message();
    if (!next) {
      return make_err(local_failure(std::move(next.error())));
    }
    Received& received = next.value();
    const dbus::Message& reply = received.message;
    const bool answer =
        reply.type == dbus::MessageType::method_return || reply.type == dbus::MessageType::error;
    if (answer && reply.reply_serial == kHelloSerial) {
      if (reply.type == dbus::MessageType::error) {
        return make_err(
            BusError{reply.error_name, dbus::first_string(reply).value_or(std::string())});
      }
      continue;
    }
    if (!answer || reply.reply_serial != serial) {
      // A signal is kept for whoever waits for one, without its descriptors;
      // anything else not asked for is dropped, its descriptors with it.
      if (reply.type == dbus::MessageType::signal && state_->signals.size() < kMaxKeptSignals) {
        state_->signals.push_back(std::move(received.message));
      }
      continue;
    }
    if (reply.type == dbus::MessageType::error) {
      return make_err(
          BusError{reply.error_name, dbus::first_string(reply).value_or(std::string())});
    }
    // When some were lost, the ones held may not be those the reply declares.
    if (reply.unix_fds > received.fds.size() || (received.fds_lost && reply.unix_fds > 0)) {
      return make_err(local_failure(Channel::unreadable("descriptors missing")));
    }
    // Any the reply did not declare are closed here.
    received.fds.resize(reply.unix_fds);
    return BusReply{std::move(received.message), std::move(received.fds)};
  }
}

Result<std::optional<dbus::Message>, std::string> BusConnection::next_signal(
    Clock::time_point deadline, int wake) {
  if (!state_->signals.empty()) {
    dbus::Message kept = std::move(state_->signals.front());
    state_->signals.erase(state_->signals.begin());
    return std::optional<dbus::Message>(std::move(kept));
  }
  Channel& bus = state_->channel;
  bus.set_deadline(deadline);
  for (;;) {
    if (!bus.message_buffered()) {
      Result<bool, std::string> readable = bus.wait_readable_or(wake);
      if (!readable) {
        return make_err(std::move(readable.error()));
      }
      if (!readable.value()) {
        return std::optional<dbus::Message>();
      }
    }
    Result<Received, std::string> next = bus.message();
    if (!next) {
      return make_err(std::move(next.error()));
    }
    if (next.value().message.type == dbus::MessageType::signal) {
      return std::optional<dbus::Message>(std::move(next.value().message));
    }
  }
}

Result<BusReply, BusError> call_on_bus(int socket, uid_t uid, const dbus::MethodCall& call,
                                       PassFds pass_fds, Clock::time_point deadline) {
  Result<BusConnection, BusError> connection = BusConnection::open(socket, uid, pass_fds, deadline);
  if (!connection) {
    return make_err(std::move(connection.error()));
  }
  return connection.value().call(call, deadline);
}

Result<UniqueFd, std::string> call_for_fd(int socket, uid_t uid, const dbus::MethodCall& call,
                                          Clock::time_point deadline) {
  Result<BusReply, BusError> reply = call_on_bus(socket, uid, call, PassFds::yes, deadline);
  if (!reply) {
    return make_err(bus_error_text(reply.error()));
  }
  const std::optional<std::uint32_t> index = dbus::first_unix_fd(reply.value().message);
  if (!index) {
    return make_err(Channel::unreadable("no file descriptor"));
  }
  UniqueFd fd = std::move(reply.value().fds[*index]);
  if (fd.get() < 3) {
    // Never 0, 1 or 2, where a later write meant for a standard stream
    // would reach it.
    UniqueFd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
    if (!moved) {
      return make_err("Could not keep the descriptor: " + errno_text_and_number(errno));
    }
    fd = std::move(moved);
  }
  return fd;
}

Result<UniqueFd, std::string> call_system_bus_for_fd(const dbus::MethodCall& call,
                                                     std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Result<UniqueFd, int> socket = connect_to_bus(system_bus_address(), deadline);
  if (!socket) {
    return make_err("Could not connect to the system bus: " +
                    errno_text_and_number(socket.error()));
  }
  // The bus compares the user claimed with the effective user it sees on the
  // socket.
  return call_for_fd(socket.value().get(), ::geteuid(), call, deadline);
}

}  // namespace nocto
