// Runs one job per input on a few threads and hands the results out in the
// order of the inputs. At most `window` results wait to be handed out, so
// memory stays bounded however many inputs there are.
#ifndef MOXTRACE_TOOLS_PARALLEL_RUNINORDER_H_
#define MOXTRACE_TOOLS_PARALLEL_RUNINORDER_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace moxtrace::tools {

// Calls work(i) for every i below `count`, from `threads` threads (the
// calling one only when `threads` is 1), and deliver(i, result) on the
// calling thread for i = 0, 1, 2, ... in turn. `work` must be safe to call
// from several threads at once.
template <typename Result, typename Work, typename Deliver>
void RunInOrder(std::size_t count, unsigned threads, Work work, Deliver deliver) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      deliver(i, work(i));
    }
    return;
  }
  const std::size_t window = std::size_t{threads} * 4;
  std::vector<std::optional<Result>> slots(window);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;       // the next input to take
  std::size_t delivered = 0;  // inputs handed out so far

  auto worker = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // An input is taken only when its slot is free.
        changed.wait(lock, [&] { return next >= count || next < delivered + window; });
        if (next >= count) {
          return;
        }
        i = next++;
      }
      Result result = work(i);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        slots[i % window] = std::move(result);
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  const std::size_t started = threads < count ? threads : count;
  for (std::size_t t = 0; t < started; ++t) {
    pool.emplace_back(worker);
  }
  for (std::size_t i = 0; i < count; ++i) {
    Result result;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return slots[i % window].has_value(); });
      result = std::move(*slots[i % window]);
      slots[i % window].reset();
      ++delivered;
    }
    changed.notify_all();
    deliver(i, std::move(result));
  }
  for (std::thread& thread : pool) {
    thread.join();
  }
}

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_PARALLEL_RUNINORDER_H_
