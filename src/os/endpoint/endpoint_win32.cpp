#include "os/endpoint/endpoint.hpp"

#include "base/unique_resource.hpp"
#include "base/utf16.hpp"
#include "os/endpoint/windows_pipe_access.hpp"
#include "os/endpoint/windows_pipe_api.hpp"
#include "os/endpoint/windows_pipe_name.hpp"
#include "os/endpoint/windows_pipe_request.hpp"
#include "os/endpoint/windows_wait_timing.hpp"
#include "os/errors/windows_error.hpp"
#include "os/errors/windows_error_api.hpp"
#include "os/process/environment.hpp"
#include "os/process/held_process_handle.hpp"
#include "os/process/windows_wait_slots.hpp"
#include "os/time/monotonic_clock.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <sddl.h>
#include <utility>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace nocto {

static_assert(kWindowsWaitSlots == MAXIMUM_WAIT_OBJECTS);

namespace {

using std::chrono::nanoseconds;

struct HandlePolicy {
  using Value = HANDLE;
  static Value invalid() { return nullptr; }
  static void close(Value handle) { (void)::CloseHandle(handle); }
};
using OwnedHandle = UniqueResource<HandlePolicy>;

// What CreateNamedPipeW and CreateFileW return: INVALID_HANDLE_VALUE for none.
struct PipePolicy {
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) { (void)::CloseHandle(handle); }
};
using OwnedPipe = UniqueResource<PipePolicy>;

struct LocalPolicy {
  using Value = HLOCAL;
  static Value invalid() { return nullptr; }
  static void close(Value memory) { (void)::LocalFree(memory); }
};
using OwnedLocal = UniqueResource<LocalPolicy>;

// What the system keeps of a reply until the client reads it; a reply is at
// most kMaxSteerReply (512) bytes, so that writing one never waits.
constexpr DWORD kPipeOutBuffer = 1024;
constexpr DWORD kPipeInBuffer = 256;
// Connections taken in one pass over the pipe, so that a flood of them
// cannot keep the wait from its deadline.
constexpr int kAcceptsPerPass = 64;

std::wstring wide(const std::string& text) {
  const std::u16string units = utf8_to_utf16(text);
  return {units.begin(), units.end()};
}

std::string last_error_text() {
  return last_windows_error(win32::system_error_api()).text();
}

std::int64_t system_time_now() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                   now.dwLowDateTime);
}

// One instance of the pipe: listening for a client, or holding one. Held by
// address: the system writes into its OVERLAPPED while an operation runs.
struct Instance {
  explicit Instance(std::size_t max_request) : reader(max_request) {}
  OwnedPipe pipe;
  OVERLAPPED overlapped{};
  // An operation was started and its end has not been collected yet.
  bool busy = false;
  std::array<char, 256> buffer{};
  PipeRequestReader reader;
  // By the monotonic clock: when a client that has not sent its request is
  // dropped.
  nanoseconds deadline{0};
};

// The countdown's side: the pipe, and the one wait on it, the wake-up, the
// timers and the awaited processes.
//
// Every operation on the pipe's instances signals one manual-reset event,
// so that a wait takes one handle for the pipe however many clients there
// are; a pass over the instances then collects each operation that has
// ended. Starting an operation resets that event, which may hide the end
// of another: a pass that starts one sets the event again, so that the next
// wait comes straight back for another pass.
class Win32CountdownEndpoint final : public CountdownEndpoint {
 public:
  Win32CountdownEndpoint()
      : wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        pipe_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        wall_timer_(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS)) {
    // A timer that fires to a fraction of a millisecond (Windows 10 1803 and
    // later), else one on the system's tick.
    precise_timer_.reset(::CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!precise_timer_) {
      precise_timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    }
  }

  Status<std::string> open(std::size_t max_request) override {
    close();
    max_request_ = max_request;
    if (!pipe_event_) {
      return make_err("Could not create the pipe's event: " + last_error_text());
    }
    Result<std::string, std::string> base =
        pipe_name_base(process_environment().get(kPipeBaseVariable));
    if (!base) {
      return make_err(std::move(base).error());
    }
    if (!own_) {
      own_ = own_account(win32::system_pipe_api());
    }
    if (!own_) {
      return make_err(std::string("Could not read this process's user"));
    }
    path_ = pipe_path(pipe_name_prefix(base.value(), own_->sid), own_pid());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            wide(pipe_security_descriptor(own_->sid)).c_str(), SDDL_REVISION_1, &descriptor,
            nullptr) == FALSE) {
      return make_err("Could not make the pipe's security descriptor: " + last_error_text());
    }
    descriptor_.reset(descriptor);
    // The first instance claims the name: a pipe of that name made by
    // anyone else, before, makes this fail rather than share it.
    listen(FILE_FLAG_FIRST_PIPE_INSTANCE);
    if (!listening_) {
      const std::string why = "Could not open the pipe " + path_ + ": " + last_error_text();
      close();
      return make_err(why);
    }
    open_ = true;
    (void)::SetEvent(pipe_event_.get());
    return Ok{};
  }

  void close() override {
    open_ = false;
    retire(std::move(listening_));
    for (std::unique_ptr<Instance>& client : clients_) {
      retire(std::move(client));
    }
    retire(std::move(current_));
    reap();
    descriptor_.reset();
  }

  [[gnu::hot]] Result<WaitEnd, std::string> wait_until(nanoseconds deadline,
                                                       EndpointRequest& request,
                                                       std::span<HeldProcess* const> awaited,
                                                       std::vector<std::size_t>& ended) override {
    ended.clear();
    if (!wake_ || !precise_timer_ || !wall_timer_ || !pipe_event_) {
      return make_err(std::string("Could not wait: no timer or event"));
    }
    if (awaited.size() > kWindowsAwaitedCapacity) {
      return make_err("Could not wait: one wait watches at most " +
                      std::to_string(kWindowsAwaitedCapacity) + " processes");
    }
    // One that could not be made after a client came takes the next
    // chance.
    if (open_ && !listening_) {
      listen(0);
    }
    MonotonicClock& clock = system_monotonic_clock();
    for (;;) {
      Result<nanoseconds, std::string> now = clock.read();
      if (!now) {
        return make_err(std::move(now).error());
      }
      const bool timed = deadline != kNoDeadline;
      if (timed && now.value() >= deadline) {
        return ::WaitForSingleObject(wake_.get(), 0) == WAIT_OBJECT_0 ? WaitEnd::woken
                                                                      : WaitEnd::due;
      }
      std::array<HANDLE, MAXIMUM_WAIT_OBJECTS> handles{};
      DWORD count = 0;
      handles[count++] = wake_.get();
      if (timed) {
        if (Status<std::string> armed = arm_timers(deadline - now.value()); !armed) {
          return make_err(std::move(armed).error());
        }
        handles[count++] = precise_timer_.get();
        handles[count++] = wall_timer_.get();
      }
      const DWORD first_process = count;
      for (HeldProcess* process : awaited) {
        handles[count++] = reinterpret_cast<HANDLE>(held_process_waitable(*process));
      }
      // Last, so that a busy pipe never hides the clock or a process.
      const DWORD pipe = count;
      handles[count++] = pipe_event_.get();
      const DWORD result = ::WaitForMultipleObjects(
          count, handles.data(), FALSE, client_wait_milliseconds(earliest_client(), clock.now()));
      if (result == WAIT_FAILED) {
        return make_err("Could not wait: " + last_error_text());
      }
      if (result == WAIT_OBJECT_0) {
        return WaitEnd::woken;
      }
      if (result >= WAIT_OBJECT_0 + first_process && result < WAIT_OBJECT_0 + pipe) {
        for (std::size_t i = 0; i < awaited.size(); ++i) {
          if (::WaitForSingleObject(handles[first_process + i], 0) == WAIT_OBJECT_0) {
            ended.push_back(i);
          }
        }
        return WaitEnd::process_ended;
      }
      if (result == WAIT_OBJECT_0 + pipe && pass(request)) {
        return WaitEnd::request;
      }
      // A timer (the loop reads the clock again: neither timer is
      // believed), or a client's deadline.
      drop_late_clients(clock.now());
    }
  }

  void answer(std::string_view reply) override {
    if (!current_) {
      return;
    }
    Instance& client = *current_;
    client.overlapped = OVERLAPPED{};
    client.overlapped.hEvent = pipe_event_.get();
    // With room for the whole reply in the pipe, the write ends at once;
    // the client reads it even after this side has closed the pipe.
    client.busy = ::WriteFile(client.pipe.get(), reply.data(), static_cast<DWORD>(reply.size()),
                              nullptr, &client.overlapped) != FALSE ||
                  ::GetLastError() == ERROR_IO_PENDING;
    (void)::SetEvent(pipe_event_.get());
    retire(std::move(current_));
  }

  void wake() override { (void)::SetEvent(wake_.get()); }

  std::uint32_t own_pid() override { return ::GetCurrentProcessId(); }

  std::string own_user() override {
    if (!own_) {
      own_ = own_account(win32::system_pipe_api());
    }
    return own_ ? own_->name : std::string("?");
  }

 private:
  Status<std::string> arm_timers(nanoseconds left) {
    LARGE_INTEGER due{};
    due.QuadPart = relative_due_time(left);
    if (::SetWaitableTimer(precise_timer_.get(), &due, 0, nullptr, nullptr, FALSE) == FALSE) {
      return make_err("Could not set the countdown's timer: " + last_error_text());
    }
    due.QuadPart = absolute_due_time(system_time_now(), left);
    if (::SetWaitableTimer(wall_timer_.get(), &due, 0, nullptr, nullptr, FALSE) == FALSE) {
      return make_err("Could not set the countdown's timer: " + last_error_text());
    }
    return Ok{};
  }

  // A new instance, waiting for a client; none when the system would not
  // make one.
  void listen(DWORD first) {
    auto instance = std::make_unique<Instance>(max_request_);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor_.get(), FALSE};
    instance->pipe.reset(::CreateNamedPipeW(
        wide(path_).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | first,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kPipeOutBuffer, kPipeInBuffer, 0, &attributes));
    if (!instance->pipe) {
      return;
    }
    instance->overlapped.hEvent = pipe_event_.get();
    if (::ConnectNamedPipe(instance->pipe.get(), &instance->overlapped) != FALSE) {
      instance->busy = true;
    } else {
      switch (::GetLastError()) {
        case ERROR_IO_PENDING:
          instance->busy = true;
          break;
        case ERROR_PIPE_CONNECTED:
          // A client came between the two calls: connected, nothing to
          // collect.
        case ERROR_NO_DATA:
          // A client came and went already: taken as connected, its first
          // read fails and drops it.
          break;
        default:
          return;
      }
    }
    started_ = true;
    listening_ = std::move(instance);
  }

  // Starts a read of what the client sends next; false when the pipe is
  // broken.
  bool read_next(Instance& client) {
    client.overlapped = OVERLAPPED{};
    client.overlapped.hEvent = pipe_event_.get();
    const auto size = static_cast<DWORD>(std::min(client.reader.room(), client.buffer.size()));
    started_ = true;
    client.busy = ::ReadFile(client.pipe.get(), client.buffer.data(), size, nullptr,
                             &client.overlapped) != FALSE ||
                  ::GetLastError() == ERROR_IO_PENDING;
    return client.busy;
  }

  // Whether the operation started on instance has ended, and how: the
  // bytes it moved, or nothing when it failed.
  static std::optional<std::optional<DWORD>> collect(Instance& instance) {
    if (!instance.busy) {
      return std::nullopt;
    }
    if (!HasOverlappedIoCompleted(&instance.overlapped)) {
      return std::nullopt;
    }
    instance.busy = false;
    DWORD moved = 0;
    if (::GetOverlappedResult(instance.pipe.get(), &instance.overlapped, &moved, FALSE) == FALSE) {
      return std::optional<DWORD>();
    }
    return std::optional<DWORD>(moved);
  }

  // One pass over the instances: takes new clients and what clients sent.
  // True when a request is in, in request.
  bool pass(EndpointRequest& request) {
    (void)::ResetEvent(pipe_event_.get());
    started_ = false;
    reap();
    accept_clients();
    const bool found = receive(request);
    // An operation started in this pass may have hidden the end of another
    // (and a request found ends the pass early): look again at once.
    if (started_ || found) {
      (void)::SetEvent(pipe_event_.get());
    }
    return found;
  }

  void accept_clients() {
    for (int n = 0; n < kAcceptsPerPass; ++n) {
      if (!listening_) {
        if (!open_) {
          return;
        }
        listen(0);
        if (!listening_) {
          return;
        }
      }
      Instance& instance = *listening_;
      if (instance.busy) {
        if (!HasOverlappedIoCompleted(&instance.overlapped)) {
          return;
        }
        const std::optional<std::optional<DWORD>> ended = collect(instance);
        if (ended && !*ended) {
          retire(std::move(listening_));
          continue;
        }
      }
      admit(std::move(listening_));
    }
  }

  // Into a free slot, or in place of the client held longest.
  void admit(std::unique_ptr<Instance> client) {
    client->deadline = system_monotonic_clock().now() + kEndpointClientDeadline;
    if (!read_next(*client)) {
      retire(std::move(client));
      return;
    }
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
    retire(std::move(clients_[chosen]));
    clients_[chosen] = std::move(client);
  }

  bool receive(EndpointRequest& request) {
    for (std::unique_ptr<Instance>& slot : clients_) {
      if (!slot) {
        continue;
      }
      const std::optional<std::optional<DWORD>> ended = collect(*slot);
      if (!ended) {
        continue;
      }
      if (!*ended) {
        // The client closed its end, or the pipe broke.
        retire(std::move(slot));
        continue;
      }
      Instance& client = *slot;
      const PipeRequestReader::State state =
          client.reader.add(std::string_view(client.buffer.data(), **ended));
      if (state == PipeRequestReader::State::partial) {
        if (!read_next(client)) {
          retire(std::move(slot));
        }
        continue;
      }
      request.peer = identify_pipe_client(win32::system_pipe_api(), client.pipe.get(), *own_);
      request.complete = state == PipeRequestReader::State::complete;
      request.bytes = client.reader.take();
      current_ = std::move(slot);
      return true;
    }
    return false;
  }

  std::optional<nanoseconds> earliest_client() const {
    std::optional<nanoseconds> earliest;
    for (const std::unique_ptr<Instance>& client : clients_) {
      if (client) {
        earliest = std::min(earliest.value_or(client->deadline), client->deadline);
      }
    }
    return earliest;
  }

  void drop_late_clients(nanoseconds now) {
    for (std::unique_ptr<Instance>& client : clients_) {
      if (client && client->deadline <= now) {
        retire(std::move(client));
      }
    }
  }

  // Closes an instance. An operation still running is cancelled, and the
  // instance kept until the system has said so: it writes into the
  // OVERLAPPED until then.
  void retire(std::unique_ptr<Instance> instance) {
    if (!instance) {
      return;
    }
    if (instance->busy && !HasOverlappedIoCompleted(&instance->overlapped)) {
      (void)::CancelIoEx(instance->pipe.get(), &instance->overlapped);
    }
    // Without DisconnectNamedPipe: a reply written stays for the client to
    // read.
    instance->pipe.reset();
    if (instance->busy && !HasOverlappedIoCompleted(&instance->overlapped)) {
      retiring_.push_back(std::move(instance));
    }
  }

  void reap() {
    std::erase_if(retiring_, [](const std::unique_ptr<Instance>& instance) {
      return HasOverlappedIoCompleted(&instance->overlapped);
    });
  }

  // Live as long as the process.
  OwnedHandle wake_;
  OwnedHandle pipe_event_;
  OwnedHandle wall_timer_;
  OwnedHandle precise_timer_;
  std::optional<OwnAccount> own_;
  std::size_t max_request_ = 0;
  bool open_ = false;
  std::string path_;
  OwnedLocal descriptor_;
  std::unique_ptr<Instance> listening_;
  std::array<std::unique_ptr<Instance>, kEndpointMaxClients> clients_;
  // The client whose request is being answered.
  std::unique_ptr<Instance> current_;
  // Closed, with an operation whose cancel has not ended yet.
  std::vector<std::unique_ptr<Instance>> retiring_;
  // An operation was started in this pass.
  bool started_ = false;
};

// The client's side: one connection, one line each way, within a deadline.
class Win32EndpointClient final : public EndpointClient {
 public:
  Result<std::vector<FoundEndpoint>, std::string> list() override {
    Result<std::string, std::string> base =
        pipe_name_base(process_environment().get(kPipeBaseVariable));
    if (!base) {
      return make_err(std::move(base).error());
    }
    const std::optional<std::string> sid = own_sid();
    if (!sid) {
      return make_err("Could not read this process's user: " + last_error_text());
    }
    return find_pipe_endpoints(win32::system_pipe_api(), pipe_name_prefix(base.value(), *sid));
  }

  Result<std::string, ExchangeFailure> exchange(const FoundEndpoint& where,
                                                std::string_view request,
                                                std::size_t max_reply) override {
    const std::optional<std::string> sid = own_sid();
    if (!sid) {
      return make_err(ExchangeFailure::failed);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    Result<OwnedPipe, ExchangeFailure> connected = connect(where.address, deadline);
    if (!connected) {
      return make_err(connected.error());
    }
    const OwnedPipe pipe = std::move(connected).value();
    // Only a countdown of this user, SYSTEM or an administrator is
    // believed.
    if (!pipe_server_trusted(win32::system_pipe_api(), pipe.get(), where.pid, *sid)) {
      return make_err(ExchangeFailure::denied);
    }
    const OwnedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
      return make_err(ExchangeFailure::failed);
    }
    while (!request.empty()) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = event.get();
      const BOOL started = ::WriteFile(
          pipe.get(), request.data(),
          static_cast<DWORD>(std::min<std::size_t>(request.size(), 0x10000)), nullptr, &overlapped);
      const std::optional<DWORD> sent = finish(pipe.get(), overlapped, started, deadline);
      if (!sent || *sent == 0) {
        return make_err(ExchangeFailure::failed);
      }
      request.remove_prefix(*sent);
    }
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
      if (reply.size() > max_reply) {
        return make_err(ExchangeFailure::failed);
      }
      std::array<char, 512> chunk{};
      OVERLAPPED overlapped{};
      overlapped.hEvent = event.get();
      const BOOL started = ::ReadFile(pipe.get(), chunk.data(), static_cast<DWORD>(chunk.size()),
                                      nullptr, &overlapped);
      const std::optional<DWORD> got = finish(pipe.get(), overlapped, started, deadline);
      if (!got) {
        return make_err(ExchangeFailure::failed);
      }
      reply.append(chunk.data(), *got);
    }
    return reply;
  }

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  static DWORD milliseconds_until(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0));
  }

  std::optional<std::string> own_sid() {
    if (!sid_) {
      if (std::optional<win32::TokenUser> user = win32::system_pipe_api().own_user()) {
        sid_ = user->sid;
      }
    }
    return sid_;
  }

  // Opens the pipe, waiting for a free instance until the deadline. Only
  // identification is allowed: the countdown may read who calls, never act
  // as the caller.
  static Result<OwnedPipe, ExchangeFailure> connect(const std::string& address, Deadline deadline) {
    const std::wstring path = wide(address);
    for (;;) {
      OwnedPipe pipe(::CreateFileW(
          path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
          FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
      if (pipe) {
        return pipe;
      }
      switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
          return make_err(ExchangeFailure::gone);
        case ERROR_ACCESS_DENIED:
          return make_err(ExchangeFailure::denied);
        case ERROR_PIPE_BUSY: {
          const DWORD left = milliseconds_until(deadline);
          if (left == 0) {
            return make_err(ExchangeFailure::failed);
          }
          if (::WaitNamedPipeW(path.c_str(), left) == FALSE &&
              ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return make_err(ExchangeFailure::gone);
          }
          break;
        }
        default:
          return make_err(ExchangeFailure::failed);
      }
    }
  }

  // Waits for a read or write that started (or failed to) until the
  // deadline: the bytes it moved, or nothing when it failed or ran out of
  // time (then it is cancelled, and over before this returns).
  static std::optional<DWORD> finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL started,
                                     Deadline deadline) {
    if (started == FALSE && ::GetLastError() != ERROR_IO_PENDING) {
      return std::nullopt;
    }
    DWORD moved = 0;
    if (::WaitForSingleObject(overlapped.hEvent, milliseconds_until(deadline)) != WAIT_OBJECT_0) {
      (void)::CancelIoEx(pipe, &overlapped);
      (void)::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
      return std::nullopt;
    }
    if (::GetOverlappedResult(pipe, &overlapped, &moved, FALSE) == FALSE) {
      return std::nullopt;
    }
    return moved;
  }

  std::optional<std::string> sid_;
};

}  // namespace

CountdownEndpoint& system_countdown_endpoint() {
  static Win32CountdownEndpoint& endpoint = *new Win32CountdownEndpoint;
  return endpoint;
}

EndpointClient& system_endpoint_client() {
  static Win32EndpointClient client;
  return client;
}

}  // namespace nocto
