// A fixed set of worker threads running tasks in the order they are queued.
// The thread that queues the tasks waits for them one by one, in the same
// order, so that results come out in order however the workers finish.
#ifndef MOXTRACE_TOOLS_PARALLEL_WORKERPOOL_H_
#define MOXTRACE_TOOLS_PARALLEL_WORKERPOOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace moxtrace::tools::parallel {

class Task {
 public:
  virtual ~Task() = default;
  // Runs on a worker thread, or on the caller's when the pool has none.
  virtual void Run() = 0;

 private:
  friend class WorkerPool;
  bool done_ = true;  // guarded by the pool's mutex
};

class WorkerPool {
 public:
  // With `threads` of 0 or 1 there is no worker: Submit runs the task at
  // once on the calling thread.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // finishes what is queued, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`, which must not be queued already and must stay alive
  // until Wait(task) has returned.
  void Submit(Task& task);
  // Blocks until `task` has run. One thread at a time waits: the one that
  // queues.
  void Wait(Task& task);
  // Whether `task` has run, without waiting.
  bool Done(Task& task);

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

  // The threads to use when none are asked for: one per processor that the
  // process may run on.
  static unsigned DefaultThreads();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Task*> queue_;
  unsigned sleeping_ = 0;    // workers waiting for a task
  Task* awaited_ = nullptr;  // the task that Wait sleeps on
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace moxtrace::tools::parallel

#endif  // MOXTRACE_TOOLS_PARALLEL_WORKERPOOL_H_
