#pragma once

// The endpoint of a running countdown, where other Nocto processes of the
// same user ask what is pending, postpone or cancel it; and the one wait of
// the countdown between its steps, on that endpoint, the Ctrl+C wake-up and a
// timer together. The client side finds the endpoints and talks to one.
//
// Linux: a Unix stream socket "PID.sock" in a folder of the user's own
// (endpoint_folder), the caller told by SO_PEERCRED; a timerfd on the clock
// that counts sleep, an eventfd for the wake-up and the awaited processes'
// pidfds, in one poll.
// Windows: a named pipe per countdown (windows_pipe_name), open to the user,
// SYSTEM and the administrators alone (windows_pipe_access), the caller told
// by its token; the pipe's event, the wake-up, two waitable timers and the
// awaited processes in one WaitForMultipleObjects.

#include "base/result.hpp"
#include "os/process/process_watch.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nocto {

// Who is on the other end of a connection.
struct EndpointPeer {
  std::uint32_t pid = 0;
  // The user name, or "uid N" where it is not looked up; on Windows
  // "DOMAIN\name", or the SID where it is not looked up.
  std::string user;
  // The same user as this process, or the system's own administrator (root;
  // on Windows SYSTEM or an elevated administrator): the ones who may steer
  // a countdown.
  bool trusted = false;
};

// Why a wait ended.
enum class WaitEnd : std::uint8_t {
  // The clock reached the deadline.
  due,
  // wake() was called.
  woken,
  // A request came in, and waits for its answer.
  request,
  // One or more of the awaited processes have ended.
  process_ended,
};

// A deadline that never comes: the wait ends only on a wake, a request or an
// awaited process.
inline constexpr std::chrono::nanoseconds kNoDeadline = std::chrono::nanoseconds::max();

struct EndpointRequest {
  EndpointPeer peer;
  // What the client sent, up to and including its first line feed.
  std::string bytes;
  // False when the client sent more than the limit without a line feed.
  bool complete = false;
};

// How long a client may take to send its request once it has connected;
// one that takes longer is dropped without an answer.
inline constexpr std::chrono::milliseconds kEndpointClientDeadline{2000};
// How many clients are held at once; one more drops the one held longest.
inline constexpr std::size_t kEndpointMaxClients = 32;

// The countdown's side. One for the process; wake() may be called from any
// thread at any time, the rest only by the countdown.
class CountdownEndpoint {
 public:
  virtual ~CountdownEndpoint() = default;
  // Starts listening for requests of at most max_request bytes. On failure
  // the reason; the waits still work, without requests.
  virtual Status<std::string> open(std::size_t max_request) = 0;
  // Stops listening and removes what open made; clients still connected
  // are dropped. Does nothing when not open.
  virtual void close() = 0;
  // Waits until the clock that counts sleep reads deadline or later, wake() is called, a request
  // has come in, or one or more of awaited (held by system_process_watch()) have ended: then ended
  // holds their positions in awaited (it is cleared at every call). awaited is empty once the
  // processes have ended, and the wait is the plain countdown wait.
  virtual Result<WaitEnd, std::string> wait_until(std::chrono::nanoseconds deadline,
                                                  EndpointRequest& request,
                                                  std::span<HeldProcess* const> awaited,
                                                  std::vector<std::size_t>& ended) = 0;
  // Sends the answer to the last request, without waiting for the client to
  // read it, and drops the client.
  virtual void answer(std::string_view reply) = 0;
  // Ends the wait in progress, or the next one, with woken.
  virtual void wake() = 0;
  // This process's id, and its user as a reply names it.
  virtual std::uint32_t own_pid() = 0;
  virtual std::string own_user() = 0;
};

// This process's endpoint; never destroyed, so that wake() is safe until the
// process ends.
CountdownEndpoint& system_countdown_endpoint();

// One countdown's endpoint, as a client finds it.
struct FoundEndpoint {
  std::uint32_t pid = 0;
  std::string address;
};

enum class ExchangeFailure : std::uint8_t {
  // Nobody listens there any more (what was left of it is removed).
  gone,
  // The system would not let this user connect.
  denied,
  // It did not answer in time, or the connection broke.
  failed,
};

// The client's side.
class EndpointClient {
 public:
  virtual ~EndpointClient() = default;
  // The endpoints where this user's countdowns listen, by process id.
  virtual Result<std::vector<FoundEndpoint>, std::string> list() = 0;
  // Sends the request and reads one line of answer, at most max_reply bytes,
  // within a few seconds. A countdown run by another user than this one or
  // the administrator is not talked to (denied).
  virtual Result<std::string, ExchangeFailure> exchange(const FoundEndpoint& where,
                                                        std::string_view request,
                                                        std::size_t max_reply) = 0;
};

EndpointClient& system_endpoint_client();

}  // namespace nocto
