// The pool: one queue and one mutex. Tasks are batches of thousands of
// records, so the lock is taken a few thousand times per gigabyte.
#include "tools/parallel/WorkerPool.h"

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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    task.done_ = false;
    queue_.push_back(&task);
  }
  queued_.notify_one();
}

void WorkerPool::Wait(Task& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&task] { return task.done_; });
}

bool WorkerPool::Done(Task& task) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return task.done_;
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;  // stopping, and nothing left to run
    }
    Task* task = queue_.front();
    queue_.pop_front();
    lock.unlock();
    task->Run();
    lock.lock();
    task->done_ = true;
    finished_.notify_all();
  }
}

unsigned WorkerPool::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace moxtrace::tools::parallel
