/*
 * Runs posted tasks in order on one detached thread. The worker and its thread share the queue
 * through a shared_ptr, so it lives as long as the later of the two, and its mutex guards the
 * fields in it. post starts the thread at the first task; the destructor only marks the queue
 * closed, and the thread returns once the tasks still queued have run.
 */
#include "os/process/background_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace nocto {

namespace {

// The queue, shared by the worker and its thread, which may outlive it.
struct TaskQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> tasks;
  bool closed = false;
  // A task taken from the queue is running.
  bool running = false;
  std::condition_variable done;
};

class DetachedWorker final : public BackgroundWorker {
 public:
  DetachedWorker() : queue_(std::make_shared<TaskQueue>()) {}
  ~DetachedWorker() override {
    {
      std::lock_guard lock(queue_->mutex);
      queue_->closed = true;
    }
    queue_->ready.notify_one();
  }
  DetachedWorker(const DetachedWorker&) = delete;
  DetachedWorker& operator=(const DetachedWorker&) = delete;

  bool wait_until_done(std::chrono::milliseconds limit) override {
    std::unique_lock lock(queue_->mutex);
    // An empty queue is not enough: the last task is popped before it runs.
    return queue_->done.wait_for(lock, limit,
                                 [&] { return queue_->tasks.empty() && !queue_->running; });
  }

  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(queue_->mutex);
      queue_->tasks.push_back(std::move(task));
    }
    queue_->ready.notify_one();
    // started_ is not under the mutex, so post must not be called from two threads at once.
    if (started_) {
      return;
    }
    try {
      std::thread(run, queue_).detach();
      started_ = true;
    } catch (const std::system_error&) {
      // No thread: the tasks are dropped, as if they had failed.
      std::lock_guard lock(queue_->mutex);
      queue_->tasks.clear();
    }
  }

 private:
  static void run(std::shared_ptr<TaskQueue> queue) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(queue->mutex);
        // The task of the previous turn, with what it captured, is already destroyed here, so a
        // waiter is told only after that.
        queue->running = false;
        queue->done.notify_all();
        queue->ready.wait(lock, [&] { return queue->closed || !queue->tasks.empty(); });
        // Closed, and nothing is left to run.
        if (queue->tasks.empty()) {
          return;
        }
        task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        queue->running = true;
      }
      // Called without the lock, so that post and wait_until_done can take it meanwhile.
      task();
    }
  }

  std::shared_ptr<TaskQueue> queue_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<BackgroundWorker> make_detached_worker() {
  return std::make_unique<DetachedWorker>();
}

}  // namespace nocto
