/*
 * Asks for the idle hold on a worker thread, so that a slow system call holds up neither the
 * countdown nor the end of the run. The worker reports through call_returned and failure, then
 * sleeps until the destructor sets release_asked. It owns a share of that state, which therefore
 * outlives the KeepAwake object when the worker is detached; the inhibitor is only referenced and
 * must outlive the worker.
 */
#include "countdown/keep_awake.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace nocto {

struct KeepAwake::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  // Also set when no call was made, so that nobody waits for one that will not come.
  bool call_returned = false;
  bool release_asked = false;
  std::optional<std::string> failure;
};

namespace {

// The worker: holds, waits to be told to let go, lets go. A run that is over
// before the worker has begun needs no hold.
void hold_until_asked(IdleInhibitor& inhibitor, const std::string& why,
                      const std::shared_ptr<KeepAwake::Shared>& shared) {
  {
    std::lock_guard lock(shared->mutex);
    if (shared->release_asked) {
      shared->call_returned = true;
      shared->changed.notify_all();
      return;
    }
  }
  // Made without the lock: the call may take long, and the destructor needs the mutex meanwhile.
  Status<std::string> held = inhibitor.hold(why);
  const bool is_held = static_cast<bool>(held);
  std::unique_lock lock(shared->mutex);
  shared->call_returned = true;
  if (!is_held) {
    shared->failure = std::move(held).error();
  }
  shared->changed.notify_all();
  if (!is_held) {
    return;
  }
  // A release asked for during the call is seen at once, since the predicate is tested before
  // sleeping.
  shared->changed.wait(lock, [&shared] { return shared->release_asked; });
  lock.unlock();
  inhibitor.release();
}

}  // namespace

KeepAwake::KeepAwake(ConsoleApi& console, IdleInhibitor& inhibitor, std::string why)
    : quick_edit_(console), shared_(std::make_shared<Shared>()) {
  try {
    worker_ = std::thread([&inhibitor, why = std::move(why), shared = shared_] {
      hold_until_asked(inhibitor, why, shared);
    });
  } catch (const std::system_error& e) {
    // No worker exists now; the failure is left for take_failure, and the destructor finds nothing
    // to join.
    std::lock_guard lock(shared_->mutex);
    shared_->call_returned = true;
    shared_->failure = "Could not start a thread: " + std::string(e.what());
  }
}

KeepAwake::~KeepAwake() {
  bool returned = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->release_asked = true;
    // Read under the lock that sets release_asked: if the call has returned, joining is short; if
    // not, the detached worker releases a hold it still obtains.
    returned = shared_->call_returned;
    shared_->changed.notify_all();
  }
  if (!worker_.joinable()) {
    return;
  }
  if (returned) {
    // Giving the hold back is quick: a descriptor closed, a flag cleared.
    worker_.join();
  } else {
    worker_.detach();
  }
}

// Nothing when the wait runs out, the hold succeeded or the failure was already taken. After a
// timeout, a later call can still get it.
std::optional<std::string> KeepAwake::take_failure(std::chrono::nanoseconds wait) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, wait, [this] { return shared_->call_returned; });
  return std::exchange(shared_->failure, std::nullopt);
}

void KeepAwake::wait_for_call() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->call_returned; });
}

}  // namespace nocto
