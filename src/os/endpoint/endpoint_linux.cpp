/*
 * Runs both ends of a countdown's Unix socket: the countdown listens in the user's private folder
 * and waits in a single poll, while a client lists that folder and exchanges one line with a
 * chosen socket. A connection is accepted into a slot with a time limit, gathers bytes there until
 * its request is in, and then becomes the current one, which answer() replies to and closes. So
 * each request that wait_until returns should be answered before the next wait. The countdown's
 * timer runs on the clock that counts sleep, clients' time limits on the plain monotonic one.
 */
#include "os/endpoint/endpoint.hpp"

#include "os/endpoint/endpoint_folder.hpp"
#include "os/errors/errno_text.hpp"
#include "os/posix/unique_fd.hpp"
#include "os/posix/unix_socket.hpp"
#include "os/process/environment.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace nocto {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The clock the countdown measures with (see monotonic_clock_posix): the
// one that counts sleep, where the kernel has it.
clockid_t countdown_clock() {
  timespec ts{};
  return ::clock_gettime(CLOCK_BOOTTIME, &ts) == 0 ? CLOCK_BOOTTIME : CLOCK_MONOTONIC;
}

// Measures clients' time limits, not the countdown. This clock stands still while the system
// sleeps, so a suspend does not use up a client's time.
nanoseconds monotonic_now() {
  timespec ts{};
  (void)::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // The terminating zero must fit too: with Linux's 108-byte sun_path, a path of 107 bytes is
  // accepted and one of 108 is refused rather than cut short.
  if (path.size() + 1 > sizeof(where.sun_path)) {
    return std::nullopt;
  }
  std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
  return where;
}

// Falls back to "uid N" when the user has no entry, an empty name, or an entry too large for the
// buffer, so callers have something to show in each case.
std::string user_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

// Whether path is a folder of this user's own that nobody else may enter,
// not reached through a symbolic link.
bool own_private_folder(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, so a symbolic link fails the S_ISDIR test even when it points
  // to a good folder. Mode 0700 passes; 0750 leaves 050 after the mask and fails.
  if (::lstat(path.c_str(), &info) != 0) {
    return false;
  }
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Both open() and list() take their folder from here, which is how a client comes to look where
// the countdown listens.
std::string this_users_folder() {
  const uid_t uid = ::geteuid();
  return endpoint_folder(process_environment().get("XDG_RUNTIME_DIR"), uid,
                         own_private_folder(run_user_folder(uid)));
}

// The kernel recorded these credentials when the other side called connect or listen, so they do
// not depend on anything the peer sends.
std::optional<ucred> peer_credentials(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::nullopt;
  }
  return credentials;
}

// Removes the endpoint at path if nobody listens there: what a countdown that
// was killed left behind.
void remove_if_stale(const std::string& path) {
  Result<UniqueFd, int> probe =
      connect_unix_stream(path, false, std::chrono::steady_clock::now() + milliseconds(200));
  // Only a refused connection leads to removal; a timeout or a permission error leaves the file
  // alone. A live countdown sees the probe as a client that closes without sending, and receive()
  // drops it.
  if (!probe && probe.error() == ECONNREFUSED) {
    (void)::unlink(path.c_str());
  }
}

// A caller whose request is not all in yet. The deadline is on the clock of monotonic_now() and is
// fixed at accept, so sending bytes slowly does not extend it.
struct Client {
  UniqueFd fd;
  nanoseconds deadline{0};
  EndpointPeer peer;
  std::string received;
};

// wake() touches nothing but the eventfd, which is why another thread may call it; the other
// members have no lock and belong to the countdown's thread.
class LinuxCountdownEndpoint final : public CountdownEndpoint {
 public:
  // A descriptor that could not be created is not reported here; wait_until checks for it and
  // returns an error.
  LinuxCountdownEndpoint()
      : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        clock_(countdown_clock()),
        timer_(::timerfd_create(clock_, TFD_CLOEXEC | TFD_NONBLOCK)) {}

  Status<std::string> open(std::size_t max_request) override {
    // Opening again starts afresh: the old socket file, its clients and an unanswered request are
    // gone before the new limit applies.
    close();
    max_request_ = max_request;
    if (!own_user_) {
      own_user_ = user_name(::geteuid());
      root_user_ = user_name(0);
    }
    const std::string folder = this_users_folder();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return make_err("Could not create " + folder + ": " + errno_text(errno));
    }
    // Checked even after mkdir succeeds or reports EEXIST, because a folder that was already there
    // may belong to someone else or be open to others, above all under /tmp.
    if (!own_private_folder(folder)) {
      return make_err(folder + " is not a folder of this user's own that only it may enter");
    }
    clean_stale(folder);
    path_ = folder + "/" + endpoint_file_name(own_pid());
    const std::optional<sockaddr_un> where = socket_address(path_);
    if (!where) {
      return fail("The endpoint's path is too long: " + path_);
    }
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) {
      return fail("Could not open the endpoint: " + errno_text(errno));
    }
    // A process with this id that has ended left its endpoint behind.
    (void)::unlink(path_.c_str());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*where), sizeof(*where)) != 0) {
      return fail("Could not open the endpoint " + path_ + ": " + errno_text(errno));
    }
    // Set as soon as the socket file exists, so that a failure in chmod or listen makes fail()
    // remove it through close().
    bound_ = true;
    // The mode is narrowed before listen, so no connection can be made while the file still has
    // the mode the umask gave it.
    if (::chmod(path_.c_str(), 0600) != 0 || ::listen(listener.get(), 64) != 0) {
      return fail("Could not open the endpoint " + path_ + ": " + errno_text(errno));
    }
    listener_ = std::move(listener);
    return Ok{};
  }

  void close() override {
    listener_.reset();
    // path_ may name a file this object never bound, for example after a failed bind, so it is
    // removed only when bound_ says it was made here.
    if (bound_) {
      (void)::unlink(path_.c_str());
      bound_ = false;
    }
    for (std::optional<Client>& client : clients_) {
      client.reset();
    }
    current_.reset();
  }

  [[gnu::hot]] Result<WaitEnd, std::string> wait_until(nanoseconds deadline,
                                                       EndpointRequest& request,
                                                       std::span<HeldProcess* const> awaited,
                                                       std::vector<std::size_t>& ended) override {
    ended.clear();
    if (!awaited.empty()) {
      return make_err(std::string("Could not wait: awaited processes are not watched here yet"));
    }
    if (!wake_ || !timer_) {
      return make_err(std::string("Could not wait: no timer or wake-up descriptor"));
    }
    itimerspec when{};
    // An all-zero time would disarm the timer instead of firing it, so zero and negative deadlines
    // become 1 ns, which is long past and ends the wait at once.
    const nanoseconds at = std::max(deadline, nanoseconds(1));
    // A deadline of 90,500,000,000 ns becomes 90 s and 500,000,000 ns. kNoDeadline needs no
    // special case: it becomes 9,223,372,036 s, some 292 years on this clock.
    when.it_value.tv_sec = static_cast<time_t>(at.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(at.count() % 1'000'000'000);
    // Setting the timer anew also clears an expiry left unread by an earlier wait, so a later
    // deadline is not reported as due too soon.
    if (::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
      return make_err("Could not set the countdown's timer: " + errno_text(errno));
    }
    for (;;) {
      // The set is rebuilt each round, since clients come and go between polls. The wake-up and
      // timer have fixed places 0 and 1, the listener has 2 when open, and clients follow.
      std::array<pollfd, 3 + kEndpointMaxClients> fds{};
      std::array<std::size_t, kEndpointMaxClients> slot_of{};
      std::size_t count = 0;
      fds[count++] = {wake_.get(), POLLIN, 0};
      fds[count++] = {timer_.get(), POLLIN, 0};
      const std::size_t first_client = listener_ ? 3 : 2;
      if (listener_) {
        fds[count++] = {listener_.get(), POLLIN, 0};
      }
      std::optional<nanoseconds> earliest;
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (clients_[i]) {
          // Links a poll position to its client slot: with the listener open and clients in slots
          // 0 and 5, fds[3] and fds[4] are theirs, and slot_of holds 0 and 5.
          slot_of[count - first_client] = i;
          fds[count++] = {clients_[i]->fd.get(), POLLIN, 0};
          earliest = std::min(earliest.value_or(clients_[i]->deadline), clients_[i]->deadline);
        }
      }
      int timeout = -1;
      if (earliest) {
        // Rounded up so that poll does not return just short of the deadline and spin. The lower
        // bound matters because a negative timeout would make poll wait without limit; a client
        // already late gives 0 and is dropped below.
        timeout = static_cast<int>(std::clamp<std::int64_t>(
            std::chrono::ceil<milliseconds>(*earliest - monotonic_now()).count(), 0, 60'000));
      }
      const int ready = ::poll(fds.data(), count, timeout);
      // After EINTR the revents are still the zeros set above, so the round falls through, drops
      // late clients and polls again.
      if (ready < 0 && errno != EINTR) {
        return make_err("Could not wait: " + errno_text(errno));
      }
      // The wake-up is looked at before the timer, so when both are ready the wait ends with
      // woken. The read sets the eventfd's counter back to zero, which merges several earlier
      // wakes into one.
      if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t value = 0;
        (void)::read(wake_.get(), &value, sizeof value);
        return WaitEnd::woken;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t expirations = 0;
        (void)::read(timer_.get(), &expirations, sizeof expirations);
        return WaitEnd::due;
      }
      if (listener_ && (fds[2].revents & POLLIN) != 0) {
        accept_clients();
      }
      for (std::size_t k = first_client; k < count; ++k) {
        if (fds[k].revents == 0) {
          continue;
        }
        const std::size_t slot = slot_of[k - first_client];
        // Accepting may just have put a new client in a polled slot. The slot is still filled, and
        // as its socket does not block, receive() simply finds nothing if no bytes have come.
        if (receive(slot, request)) {
          // Other clients that are ready keep their bytes in their sockets, and the next wait's
          // poll reports them again.
          return WaitEnd::request;
        }
      }
      drop_late_clients();
    }
  }

  void answer(std::string_view reply) override {
    // Without a current client, as after close() or a second answer, nothing is sent. MSG_NOSIGNAL
    // keeps a client that has hung up from ending the process with SIGPIPE.
    if (current_) {
      (void)::send(current_->get(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      current_.reset();
    }
  }

  void wake() override {
    // The eventfd's counter holds the value until it is read, so a wake that comes before poll
    // starts is not lost.
    const std::uint64_t one = 1;
    (void)::write(wake_.get(), &one, sizeof one);
  }

  std::uint32_t own_pid() override { return static_cast<std::uint32_t>(::getpid()); }

  std::string own_user() override {
    if (!own_user_) {
      own_user_ = user_name(::geteuid());
    }
    return *own_user_;
  }

 private:
  Status<std::string> fail(std::string why) {
    close();
    return make_err(std::move(why));
  }

  void clean_stale(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      return;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::optional<std::uint32_t> pid = endpoint_file_pid(entry->d_name);
      // This process's own file name is left out, as open() removes that one itself just before it
      // binds.
      if (pid && *pid != own_pid()) {
        remove_if_stale(folder + "/" + entry->d_name);
      }
    }
    ::closedir(dir);
  }

  void accept_clients() {
    // Bounded, so that a flood cannot keep the wait from its deadline.
    for (int n = 0; n < 64; ++n) {
      UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      // Usually the queue is empty (EAGAIN); any other accept error also just ends this batch, and
      // the next poll reports the listener again if connections remain.
      if (!fd) {
        return;
      }
      const std::optional<ucred> credentials = peer_credentials(fd.get());
      if (!credentials) {
        continue;
      }
      Client client;
      client.fd = std::move(fd);
      client.deadline = monotonic_now() + kEndpointClientDeadline;
      client.peer.pid = static_cast<std::uint32_t>(credentials->pid);
      client.peer.trusted = endpoint_peer_trusted(credentials->uid, ::geteuid());
      // Names only of the two users who may steer, looked up at open: a
      // lookup may go over the network, and no caller may hold the
      // countdown up with it.
      if (credentials->uid == ::geteuid()) {
        client.peer.user = own_user();
      } else if (credentials->uid == 0) {
        client.peer.user = root_user_;
      } else {
        client.peer.user = "uid " + std::to_string(credentials->uid);
      }
      place(std::move(client));
    }
  }

  // Into a free slot, or in place of the client held longest.
  void place(Client client) {
    // Every client gets the same time allowance, so the earliest deadline marks the one held
    // longest. The comparison is reached only once slot 0 is known to be filled, so chosen always
    // names a client.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (!clients_[i]) {
        clients_[i] = std::move(client);
        return;
      }
      if (clients_[i]->deadline < clients_[chosen]->deadline) {
        chosen = i;
      }
    }
    clients_[chosen] = std::move(client);
  }

  // Reads what the client at slot sent; true when its request is in.
  bool receive(std::size_t slot, EndpointRequest& request) {
    Client& client = *clients_[slot];
    std::array<char, 256> chunk{};
    // At least 1, since a client with more than max_request_ bytes has already left its slot. The
    // one extra byte is what shows that a request is too long.
    const std::size_t room = max_request_ + 1 - client.received.size();
    const ssize_t got = ::recv(client.fd.get(), chunk.data(), std::min(room, chunk.size()), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      return false;
    }
    // The client closed or the connection broke before its line was finished, so there is nobody
    // to answer.
    if (got <= 0) {
      clients_[slot].reset();
      return false;
    }
    client.received.append(chunk.data(), static_cast<std::size_t>(got));
    const std::size_t line_end = client.received.find('\n');
    // The line feed counts towards the limit: with a limit of 100, one at index 99 completes the
    // request, while one at index 100 does not. 101 bytes without an earlier line feed are handed
    // over with complete false, so that the countdown can still answer.
    const bool complete = line_end != std::string::npos && line_end < max_request_;
    if (!complete && client.received.size() <= max_request_) {
      return false;
    }
    request.peer = std::move(client.peer);
    request.complete = complete;
    request.bytes = complete ? client.received.substr(0, line_end + 1) : client.received;
    // The socket must leave the slot before the reset, which would close it. From here it has no
    // time limit and stays open until answer(), close() or the next request.
    current_ = std::move(client.fd);
    clients_[slot].reset();
    return true;
  }

  void drop_late_clients() {
    const nanoseconds now = monotonic_now();
    for (std::optional<Client>& client : clients_) {
      if (client && client->deadline <= now) {
        client.reset();
      }
    }
  }

  UniqueFd wake_;
  // Declared before timer_, whose initializer reads it; members are initialized in the order of
  // declaration.
  clockid_t clock_;
  UniqueFd timer_;
  UniqueFd listener_;
  std::string path_;
  bool bound_ = false;
  std::size_t max_request_ = 0;
  std::array<std::optional<Client>, kEndpointMaxClients> clients_;
  std::optional<UniqueFd> current_;
  std::optional<std::string> own_user_;
  std::string root_user_;
};

class LinuxEndpointClient final : public EndpointClient {
 public:
  Result<std::vector<FoundEndpoint>, std::string> list() override {
    const std::string folder = this_users_folder();
    std::vector<FoundEndpoint> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      // No folder means that no countdown has made one, which is an empty list and not an error.
      if (errno == ENOENT) {
        return found;
      }
      return make_err("Could not read " + folder + ": " + errno_text(errno));
    }
    while (const dirent* entry = ::readdir(dir)) {
      // Names alone are read here, so the list may hold sockets whose countdown was killed;
      // exchange() finds that out and reports gone.
      if (const std::optional<std::uint32_t> pid = endpoint_file_pid(entry->d_name)) {
        found.push_back({*pid, folder + "/" + entry->d_name});
      }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const FoundEndpoint& a, const FoundEndpoint& b) { return a.pid < b.pid; });
    return found;
  }

  Result<std::string, ExchangeFailure> exchange(const FoundEndpoint& where,
                                                std::string_view request,
                                                std::size_t max_reply) override {
    // Taken before connecting, so the sending and reading share whatever the connection leaves of
    // the three seconds.
    const nanoseconds deadline = monotonic_now() + std::chrono::seconds(3);
    Result<UniqueFd, int> connected = connect_unix_stream(
        where.address, false, std::chrono::steady_clock::now() + std::chrono::seconds(3));
    if (!connected) {
      switch (connected.error()) {
        case ECONNREFUSED:
          (void)::unlink(where.address.c_str());
          return make_err(ExchangeFailure::gone);
        // The countdown closed and removed its socket after the list was read.
        case ENOENT:
          return make_err(ExchangeFailure::gone);
        case EACCES:
        case EPERM:
          return make_err(ExchangeFailure::denied);
        default:
          return make_err(ExchangeFailure::failed);
      }
    }
    const int fd = connected.value().get();
    // Only a countdown of this user or of the administrator is believed.
    const std::optional<ucred> server = peer_credentials(fd);
    // Checked before the first byte is sent, so a listener of another user does not get to see the
    // request.
    if (!server || !endpoint_peer_trusted(server->uid, ::geteuid())) {
      return make_err(ExchangeFailure::denied);
    }
    while (!request.empty()) {
      const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!wait_for(fd, POLLOUT, deadline)) {
          return make_err(ExchangeFailure::failed);
        }
        continue;
      }
      if (sent <= 0) {
        return make_err(ExchangeFailure::failed);
      }
      // A send may take only part of the request; the loop goes on with the rest.
      request.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
      if (reply.size() > max_reply) {
        return make_err(ExchangeFailure::failed);
      }
      if (!wait_for(fd, POLLIN, deadline)) {
        return make_err(ExchangeFailure::failed);
      }
      std::array<char, 512> chunk{};
      const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        continue;
      }
      // A connection that ends before the line feed is a failure, so a reply cut off halfway is
      // not passed on as a whole one.
      if (got <= 0) {
        return make_err(ExchangeFailure::failed);
      }
      reply.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return reply;
  }

 private:
  static bool wait_for(int fd, short events, nanoseconds deadline) {
    for (;;) {
      const auto left = std::chrono::ceil<milliseconds>(deadline - monotonic_now()).count();
      if (left <= 0) {
        return false;
      }
      pollfd ready{fd, events, 0};
      const int n = ::poll(&ready, 1, static_cast<int>(left));
      // An error or a hang-up also counts as ready; the send or recv that follows then reports it.
      if (n > 0) {
        return true;
      }
      // An interrupted poll goes round again with the time left worked out anew, so signals do not
      // lengthen the wait.
      if (n < 0 && errno != EINTR) {
        return false;
      }
    }
  }
};

}  // namespace

// Since no destructor runs at exit, the socket file goes away only if the countdown calls close();
// otherwise a later probe or exchange removes it.
CountdownEndpoint& system_countdown_endpoint() {
  static LinuxCountdownEndpoint& endpoint = *new LinuxCountdownEndpoint;
  return endpoint;
}

// The client keeps no state between calls, so an ordinary static object is enough here.
EndpointClient& system_endpoint_client() {
  static LinuxEndpointClient client;
  return client;
}

}  // namespace nocto
