#pragma once

// Work that must never hold up the thread that asks for it.

#include <chrono>
#include <functional>
#include <memory>

namespace nocto {

// Runs tasks one after the other, in the order posted, away from the caller.
class BackgroundWorker {
 public:
  virtual ~BackgroundWorker() = default;
  virtual void post(std::function<void()> task) = 0;
  // Waits until every task posted so far has run, for at most limit; true
  // when they have. A worker that runs its tasks on the spot is always done.
  virtual bool wait_until_done(std::chrono::milliseconds /*limit*/) { return true; }
};

// A worker on a thread of its own, started at the first task and never
// waited for: a task that blocks (a COM server that does not answer) holds up
// only the tasks behind it, and the process can still end. Its tasks must
// not use anything that goes away before the process ends.
std::unique_ptr<BackgroundWorker> make_detached_worker();

}  // namespace nocto
