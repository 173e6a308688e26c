// The countdown's named pipe and its one wait, against the real system
// (under Wine in the cross build). Every test names its pipes with a prefix
// of its own process, so that it can reach no other countdown.

#include "os/endpoint/endpoint.hpp"

#include "domain/steer_protocol.hpp"
#include "os/process/process_watch.hpp"
#include "os/time/monotonic_clock.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nocto {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

nanoseconds now() {
  return system_monotonic_clock().read().value();
}

class Win32Endpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before open and list, since both work with names under this prefix. With the process id
    // in it, as in nocto-unit-1234 for process 1234, test programs that run side by side stay
    // apart.
    const std::wstring prefix = L"nocto-unit-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::SetEnvironmentVariableW(L"NOCTO_PIPE_PREFIX", prefix.c_str()));
    const Status<std::string> opened = endpoint.open(kMaxSteerRequest);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Result<std::vector<FoundEndpoint>, std::string> found = client.list();
    ASSERT_TRUE(found.ok()) << found.error();
    // Exactly one pipe may be found: this process's own. A pipe left open by an earlier test would
    // show up here as a second one.
    ASSERT_EQ(found.value().size(), 1u);
    where = found.value().front();
  }

  void TearDown() override {
    // The endpoint is not owned by the fixture, so it has to be closed for the next test's open to
    // start afresh. A test may have closed it already, so close must bear a second call.
    endpoint.close();
    ::SetEnvironmentVariableW(L"NOCTO_PIPE_PREFIX", nullptr);
  }

  // Waits until a request is in, answering none; fails the test at the
  // deadline.
  void wait_for_request(EndpointRequest& request, std::vector<std::size_t>& ended) {
    // Thirty seconds only bound a failing run; a request normally ends the wait long before.
    const nanoseconds deadline = now() + seconds(30);
    Result<WaitEnd, std::string> waited = endpoint.wait_until(deadline, request, {}, ended);
    ASSERT_TRUE(waited.ok()) << waited.error();
    ASSERT_EQ(waited.value(), WaitEnd::request);
  }

  // A client of the pipe that sends what the test says, and nothing else;
  // it waits for a free instance as long as it takes. Run beside a wait:
  // the countdown takes connections only while it waits.
  HANDLE raw_client() const {
    const std::wstring path(where.address.begin(), where.address.end());
    // WaitNamedPipeW reserves nothing: another client can take the free instance before this one
    // opens it, so the open is tried again, up to 100 times with at most a second's wait between.
    for (int attempt = 0; attempt < 100; ++attempt) {
      HANDLE pipe = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
      if (pipe != INVALID_HANDLE_VALUE) {
        return pipe;
      }
      // Only a busy pipe is worth waiting for; any other error, such as a pipe that does not
      // exist, gives up at once.
      if (::GetLastError() != ERROR_PIPE_BUSY) {
        break;
      }
      (void)::WaitNamedPipeW(path.c_str(), 1000);
    }
    return INVALID_HANDLE_VALUE;
  }

  // What a client reads until the countdown drops it.
  static std::string read_all(HANDLE pipe) {
    std::string got;
    char chunk[256];
    DWORD n = 0;
    // A dropped connection shows as a failed read, which ends the loop. Appending by count keeps
    // zero bytes that a C string would cut off.
    while (::ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) != FALSE && n > 0) {
      got.append(chunk, n);
    }
    return got;
  }

  // Waits in steps of step until work is done, as a countdown would: each
  // wait ends at its deadline, never before it, and brings no request.
  template <class T>
  T wait_through(std::future<T>& work, milliseconds step) {
    const nanoseconds start = now();
    while (work.wait_for(milliseconds(0)) != std::future_status::ready) {
      // Taken anew for each round, so every wait gets a full step however late the last one
      // returned.
      const nanoseconds deadline = now() + step;
      EndpointRequest request;
      std::vector<std::size_t> ended;
      Result<WaitEnd, std::string> waited = endpoint.wait_until(deadline, request, {}, ended);
      // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which a
      // function that returns T cannot do.
      EXPECT_TRUE(waited.ok()) << waited.error();
      EXPECT_EQ(waited.value(), WaitEnd::due);
      EXPECT_GE(now(), deadline);
      if (now() - start > seconds(60)) {
        ADD_FAILURE() << "the clients took more than a minute";
        break;
      }
    }
    return work.get();
  }

  CountdownEndpoint& endpoint = system_countdown_endpoint();
  EndpointClient& client = system_endpoint_client();
  FoundEndpoint where;
};

// Closes a client's handle when its lambda ends, after read_all has collected the reply. Copying
// is barred, as two copies would close the same handle twice.
struct Closing {
  explicit Closing(HANDLE pipe) : pipe(pipe) {}
  ~Closing() { ::CloseHandle(pipe); }
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;
  HANDLE pipe;
};

TEST_F(Win32Endpoint, ListsThisProcessUnderItsOwnPrefix) {
  EXPECT_EQ(where.pid, ::GetCurrentProcessId());
  // The process id appears twice in the address, once inside the test's prefix and once at the
  // end, where it tells the countdowns under one prefix apart.
  const std::string expected_end = "-" + std::to_string(::GetCurrentProcessId());
  EXPECT_TRUE(where.address.starts_with("\\\\.\\pipe\\nocto-unit-")) << where.address;
  EXPECT_TRUE(where.address.ends_with(expected_end)) << where.address;
  endpoint.close();
  Result<std::vector<FoundEndpoint>, std::string> found = client.list();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(found.value().empty());
  // A client that comes after the countdown ended finds it gone.
  Result<std::string, ExchangeFailure> late =
      client.exchange(where, "nocto/1 status\n", kMaxSteerReply);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), ExchangeFailure::gone);
}

TEST_F(Win32Endpoint, OneLineEachWay) {
  // The exchange blocks until it is answered, so it runs on a thread of its own while this one
  // waits for the request and answers it.
  auto asked = std::async(std::launch::async, [this] {
    return client.exchange(where, "nocto/1 status\n", kMaxSteerReply);
  });
  EndpointRequest request;
  std::vector<std::size_t> ended;
  wait_for_request(request, ended);
  EXPECT_EQ(request.bytes, "nocto/1 status\n");
  EXPECT_TRUE(request.complete);
  // This very process, on both ends.
  EXPECT_TRUE(request.peer.trusted);
  EXPECT_EQ(request.peer.user, endpoint.own_user());
  // Zero is allowed because Wine does not name the process at the other end.
  EXPECT_TRUE(request.peer.pid == ::GetCurrentProcessId() || request.peer.pid == 0)
      << request.peer.pid;
  EXPECT_TRUE(ended.empty());
  endpoint.answer("nocto/1 ended\n");
  Result<std::string, ExchangeFailure> reply = asked.get();
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply.value(), "nocto/1 ended\n");
}

TEST_F(Win32Endpoint, OwnUserIsANameThatAReplyCarries) {
  EXPECT_TRUE(steer_user_ok(endpoint.own_user())) << endpoint.own_user();
}

TEST_F(Win32Endpoint, GarbageAndTooMuchAreRequestsThatAreAnsweredAndDropped) {
  // The ten bytes begin with a zero byte, so the length is given as a number instead of being
  // measured. They end in a newline, which makes the request complete although its content is
  // nonsense.
  auto garbage = std::async(std::launch::async, [this] {
    const Closing pipe(raw_client());
    DWORD n = 0;
    (void)::WriteFile(pipe.pipe, "\x00\xff GET /\r\n", 10, &n, nullptr);
    return read_all(pipe.pipe);
  });
  auto oversized = std::async(std::launch::async, [this] {
    const Closing pipe(raw_client());
    // No newline in 4096 bytes: the request is handed over as incomplete, with just 65 of them
    // kept.
    const std::string flood(4096, '9');
    DWORD n = 0;
    // Blocks once the pipe is full, and fails once the countdown drops it.
    (void)::WriteFile(pipe.pipe, flood.data(), static_cast<DWORD>(flood.size()), &n, nullptr);
    return read_all(pipe.pipe);
  });
  std::vector<std::string> seen;
  // Both clients are connected at once, but each wait hands over one request, and answer replies
  // to that one before the next wait.
  for (int i = 0; i < 2; ++i) {
    EndpointRequest request;
    std::vector<std::size_t> ended;
    wait_for_request(request, ended);
    seen.push_back((request.complete ? "complete " : "oversized ") +
                   std::to_string(request.bytes.size()));
    endpoint.answer("nocto/1 bad-request\n");
  }
  // Which client gets in first is left to chance, so the sizes are sorted before they are
  // compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"complete 10", "oversized 65"}));
  EXPECT_EQ(garbage.get(), "nocto/1 bad-request\n");
  EXPECT_EQ(oversized.get(), "nocto/1 bad-request\n");
}

TEST_F(Win32Endpoint, SilentClientsNeverHoldTheWaitAndAreDroppedAfterTheirDeadline) {
  // More than are held at once: the ones held longest make room.
  auto connecting = std::async(std::launch::async, [this] {
    std::vector<HANDLE> pipes;
    // Eight more than the limit, so opening them all succeeds only if the countdown gives up
    // earlier clients while it waits.
    for (std::size_t i = 0; i < kEndpointMaxClients + 8; ++i) {
      pipes.push_back(raw_client());
    }
    return pipes;
  });
  const nanoseconds connected = now();
  // The waits must go on here while the other thread connects, or the clients would find no free
  // instance. Each wait still has to end as due: a client that says nothing is no request.
  const std::vector<HANDLE> silent = wait_through(connecting, milliseconds(200));
  for (HANDLE pipe : silent) {
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  }
  // Each is dropped once its time to send is up: its pipe breaks, with
  // nothing said.
  auto dropped = std::async(std::launch::async, [&silent] {
    std::vector<std::string> reads;
    // Reading blocks until the countdown lets go of each pipe, so this too runs beside waits.
    for (HANDLE pipe : silent) {
      reads.push_back(read_all(pipe));
      ::CloseHandle(pipe);
    }
    return reads;
  });
  // One empty string per client: all of them were dropped without a byte of reply.
  EXPECT_EQ(wait_through(dropped, milliseconds(100)), std::vector<std::string>(silent.size()));
  // Clients pushed out for lack of room go early, but the last ones stay until their time is up,
  // so the whole cannot take less than one client deadline.
  EXPECT_GE(now() - connected, kEndpointClientDeadline);
  // And the pipe still takes a request.
  auto asked = std::async(std::launch::async, [this] {
    return client.exchange(where, "nocto/1 status\n", kMaxSteerReply);
  });
  EndpointRequest request;
  std::vector<std::size_t> ended;
  wait_for_request(request, ended);
  EXPECT_EQ(request.bytes, "nocto/1 status\n");
  endpoint.answer("nocto/1 ended\n");
  EXPECT_EQ(asked.get().value(), "nocto/1 ended\n");
}

TEST_F(Win32Endpoint, WakeEndsTheWaitItCameInOrTheNext) {
  EndpointRequest request;
  std::vector<std::size_t> ended;
  // No wait is running yet, so this wake must be remembered and end the next one well before its
  // 30 seconds.
  endpoint.wake();
  Result<WaitEnd, std::string> waited =
      endpoint.wait_until(now() + seconds(30), request, {}, ended);
  ASSERT_TRUE(waited.ok());
  EXPECT_EQ(waited.value(), WaitEnd::woken);
  // The pause lets the wait below begin first. Should the wake still come early, it counts for
  // that wait and the test passes all the same.
  std::thread waker([this] {
    std::this_thread::sleep_for(milliseconds(50));
    endpoint.wake();
  });
  waited = endpoint.wait_until(kNoDeadline, request, {}, ended);
  // Joined before the assertion, which may return: destroying a thread that is still joinable ends
  // the whole program.
  waker.join();
  ASSERT_TRUE(waited.ok());
  EXPECT_EQ(waited.value(), WaitEnd::woken);
}

TEST_F(Win32Endpoint, DueNeverBeforeTheDeadline) {
  EndpointRequest request;
  std::vector<std::size_t> ended;
  // Covers a deadline already past, one that is now, and some shorter than a millisecond: 1'500 ns
  // cut down to whole milliseconds would be 0 or 1 µs-scale waits returning early, before the
  // deadline.
  for (const nanoseconds wait :
       {nanoseconds(-1), nanoseconds(0), nanoseconds(1), nanoseconds(1'500),
        nanoseconds(milliseconds(16)), nanoseconds(milliseconds(120))}) {
    const nanoseconds deadline = now() + wait;
    Result<WaitEnd, std::string> waited = endpoint.wait_until(deadline, request, {}, ended);
    ASSERT_TRUE(waited.ok()) << waited.error();
    EXPECT_EQ(waited.value(), WaitEnd::due);
    EXPECT_GE(now(), deadline) << wait.count();
  }
}

// A process of the test's own that does nothing until it is ended.
struct Suspended {
  Suspended() {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The path is quoted because it may hold spaces. The string is a local of its own since
    // CreateProcessW may write into the command line it is given.
    std::wstring command = L"\"" + std::wstring(path) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Created suspended, its main thread runs no code, so the process stays alive until it is
    // terminated.
    EXPECT_TRUE(::CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                 nullptr, nullptr, &startup, &info));
  }
  // A suspended process would not exit by itself, so it is terminated before its handles are
  // closed. Where a test has ended it already, the second call merely fails.
  ~Suspended() {
    ::TerminateProcess(info.hProcess, 0);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
  // Zeroed before the constructor body runs, so the handles hold null if the process cannot be
  // created.
  PROCESS_INFORMATION info{};
};

TEST_F(Win32Endpoint, AnAwaitedProcessThatEndsEndsTheWait) {
  Suspended first;
  Suspended second;
  ProcessWatch& watch = system_process_watch();
  auto held_first = watch.hold_id(first.info.dwProcessId);
  auto held_second = watch.hold_id(second.info.dwProcessId);
  ASSERT_TRUE(held_first.ok());
  ASSERT_TRUE(held_second.ok());
  const std::vector<HeldProcess*> awaited{held_first.value().get(), held_second.value().get()};
  EndpointRequest request;
  // A stale index, which the first wait has to clear even though it ends as due.
  std::vector<std::size_t> ended{7};
  // Running: the deadline comes first.
  Result<WaitEnd, std::string> waited =
      endpoint.wait_until(now() + milliseconds(50), request, awaited, ended);
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_EQ(waited.value(), WaitEnd::due);
  EXPECT_TRUE(ended.empty());
  // Ends the second process while the wait below is under way. That wait has no deadline, so only
  // the process's end can finish it, and the list must then hold its position, 1.
  std::thread ender([&] {
    std::this_thread::sleep_for(milliseconds(50));
    ::TerminateProcess(second.info.hProcess, 0);
  });
  waited = endpoint.wait_until(kNoDeadline, request, awaited, ended);
  ender.join();
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_EQ(waited.value(), WaitEnd::process_ended);
  EXPECT_EQ(ended, std::vector<std::size_t>{1});
}

TEST_F(Win32Endpoint, MoreProcessesThanOneWaitTakesAreRefused) {
  Suspended one;
  auto held = system_process_watch().hold_id(one.info.dwProcessId);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(system_process_watch().wait_capacity(), 60u);
  // The same process 61 times: the limit counts entries, not distinct processes, so one child is
  // enough to exceed 60.
  std::vector<HeldProcess*> awaited(61, held.value().get());
  EndpointRequest request;
  std::vector<std::size_t> ended;
  EXPECT_FALSE(endpoint.wait_until(now() + seconds(1), request, awaited, ended).ok());
  // With 60 entries left the wait is accepted and runs to its deadline, which puts the boundary
  // exactly between 60 and 61.
  awaited.pop_back();
  Result<WaitEnd, std::string> waited =
      endpoint.wait_until(now() + milliseconds(10), request, awaited, ended);
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_EQ(waited.value(), WaitEnd::due);
}

}  // namespace
}  // namespace nocto
