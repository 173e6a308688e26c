#include "os/ctrl_c/ctrl_c_platform.hpp"

#include "os/ctrl_c/cancel_signals_posix.hpp"
#include "os/errors/errno_kind.hpp"
#include "os/errors/errno_text.hpp"

#include <cerrno>
#include <pthread.h>
#include <semaphore.h>
#include <system_error>
#include <thread>

namespace nocto {

namespace {

constexpr int kMaxPendingWakeUps = 255;

// The wake-up semaphore with its pending count. It is process-wide and never
// destroyed once the handler is installed: the handler and the watcher may
// use it until the process ends, so it has no destructor, and close() exists
// only to undo a failed installation.
class WakeUpSemaphore {
 public:
  Status<OsError> open() {
    if (::sem_init(&semaphore_, 0, 0) != 0) {
      return make_err(OsError{errno});
    }
    return Ok{};
  }

  void close() { ::sem_destroy(&semaphore_); }

  // Called from the signal handler: only lock-free atomics and sem_post,
  // which are async-signal-safe. Beyond 255 pending wake-ups the event is
  // dropped.
  void release() {
    if (pending_.fetch_add(1) < kMaxPendingWakeUps) {
      ::sem_post(&semaphore_);
    } else {
      pending_.fetch_sub(1);
    }
  }

  WaitOutcome wait() {
    for (;;) {
      if (::sem_wait(&semaphore_) == 0) {
        pending_.fetch_sub(1);
        return {WaitOutcome::Kind::woken, 0, 0};
      }
      // A signal handled on this very thread interrupts the wait even with
      // SA_RESTART; its wake-up is then waiting in the semaphore.
      if (errno != EINTR) {
        return {WaitOutcome::Kind::failed, errno, 0};
      }
    }
  }

 private:
  sem_t semaphore_{};
  std::atomic<int> pending_{0};
  static_assert(std::atomic<int>::is_always_lock_free);
};

WakeUpSemaphore wake_up;

extern "C" void on_cancel_signal(int) {
  const int saved_errno = errno;
  wake_up.release();
  errno = saved_errno;
}

class PosixCtrlCPlatform final : public CtrlCPlatform {
 public:
  // Taking SIGINT replaces an inherited SIG_IGN; nothing else to undo.
  void restore_ctrl_c() override {}

  Status<OsError> create_semaphore() override { return wake_up.open(); }

  Status<OsError> register_handler() override {
    return take_cancel_signals(system_signal_actions(), on_cancel_signal);
  }

  void close_semaphore() override { wake_up.close(); }

  Status<OsError> start_thread(std::string_view name, std::function<void()> body) override {
    try {
      // The name is for debuggers and ps; not having it changes nothing. The
      // thread names itself: naming another thread goes through a file in
      // /proc, three system calls more at every start.
      std::thread thread([title = std::string(name.substr(0, 15)), run = std::move(body)] {
        (void)::pthread_setname_np(::pthread_self(), title.c_str());
        run();
      });
      thread.detach();
    } catch (const std::system_error& e) {
      return make_err(OsError{e.code().value()});
    }
    return Ok{};
  }

  WaitOutcome wait() override { return wake_up.wait(); }

  std::string error_message(std::int32_t code) override { return errno_text(code); }

  std::string error_kind(std::int32_t code) override { return std::string(errno_kind(code)); }
};

}  // namespace

// Never destroyed: the Ctrl+C watcher uses it until the process ends, also
// while static objects are torn down after main has returned.
CtrlCPlatform& system_ctrl_c_platform() {
  static PosixCtrlCPlatform& platform = *new PosixCtrlCPlatform;
  return platform;
}

}  // namespace nocto
