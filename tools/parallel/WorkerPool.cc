// The pool: one queue and one mutex. Tasks are batches of thousands of
// records, so the lock is taken a few thousand times per gigabyte. Waking a
// thread costs about as much as a small batch, so a thread is woken only
// when it sleeps and only for what it waits for: a worker when a task
// comes and none is awake, the waiter when its own task is done.
#include "tools/parallel/WorkerPool.h"

#include "platform/UsableCpus.h"

namespace moxtrace::tools::parallel {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads <= 1) {
    return;
  }
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    workers_.emplace_back([this] { Work(); });
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

void WorkerPool::Submit(Task& task) {
  if (workers_.empty()) {
    task.Run();
    return;
  }
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    task.done_ = false;
    queue_.push_back(&task);
    wake = sleeping_ > 0;
  }
  if (wake) {
    queued_.notify_one();
  }
}

void WorkerPool::Wait(Task& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  awaited_ = &task;
  finished_.wait(lock, [&task] { return task.done_; });
  awaited_ = nullptr;
}

bool WorkerPool::Done(Task& task) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return task.done_;
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++sleeping_;
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --sleeping_;
    if (queue_.empty()) {
      return;  // stopping, and nothing left to run
    }
    Task* task = queue_.front();
    queue_.pop_front();
    lock.unlock();
    task->Run();
    lock.lock();
    task->done_ = true;
    if (awaited_ == task) {
      finished_.notify_one();
    }
  }
}

unsigned WorkerPool::DefaultThreads() { return platform::UsableCpus(); }

}  // namespace moxtrace::tools::parallel
