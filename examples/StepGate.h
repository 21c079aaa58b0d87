// Moves a simulated call forward in steps shared by several threads: a
// worker handles a step only once the clock shows it, and the clock moves on
// only when every worker is done with the step.
#ifndef MOXTRACE_EXAMPLES_STEPGATE_H_
#define MOXTRACE_EXAMPLES_STEPGATE_H_

#include <condition_variable>
#include <mutex>

namespace moxtrace::examples {

class StepGate {
 public:
  explicit StepGate(int workers) : workers_(workers) {}

  // Driver: opens `step` to the workers and returns when all have finished it.
  void Run(int step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = step;
    pending_ = workers_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return pending_ == 0; });
  }

  // Driver: no more steps; every waiting worker returns.
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    over_ = true;
    changed_.notify_all();
  }

  // Worker: waits for a step after `last` and returns it; -1 once finished.
  int WaitAfter(int last) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return over_ || step_ != last; });
    return over_ ? -1 : step_;
  }

  // Worker: done with the current step.
  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) {
      changed_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int workers_;
  int step_ = -1;
  int pending_ = 0;
  bool over_ = false;
};

}  // namespace moxtrace::examples

#endif  // MOXTRACE_EXAMPLES_STEPGATE_H_
