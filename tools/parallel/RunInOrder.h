// Runs one job per input on the worker pool and hands the results out in
// the order of the inputs. At most a few results per thread wait to be
// handed out, so memory stays bounded however many inputs there are.
#ifndef MOXTRACE_TOOLS_PARALLEL_RUNINORDER_H_
#define MOXTRACE_TOOLS_PARALLEL_RUNINORDER_H_

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "tools/parallel/WorkerPool.h"

namespace moxtrace::tools::parallel {

// Calls work(i) for every i below `count`, on `threads` workers (on the
// calling thread only when `threads` is 1 or there is one input), and
// deliver(i, result) on the calling thread for i = 0, 1, 2, ... in turn.
// `work` must be safe to call from several threads at once.
template <typename Result, typename Work, typename Deliver>
void RunInOrder(std::size_t count, unsigned threads, Work work, Deliver deliver) {
  // One input's job; its slot is reused for the input `window` later.
  struct Job : Task {
    Work* work = nullptr;
    std::size_t input = 0;
    std::optional<Result> result;
    void Run() override { result = (*work)(input); }
  };
  const unsigned workers =
      count <= 1 ? 1 : static_cast<unsigned>(std::min<std::size_t>(threads, count));
  WorkerPool pool(workers);
  const std::size_t window = std::min(count, std::size_t{workers} * 4);
  std::vector<Job> jobs(window);
  const auto submit = [&](std::size_t i) {
    Job& job = jobs[i % window];
    job.work = &work;
    job.input = i;
    pool.Submit(job);
  };
  for (std::size_t i = 0; i < window; ++i) {
    submit(i);
  }
  for (std::size_t i = 0; i < count; ++i) {
    Job& job = jobs[i % window];
    pool.Wait(job);
    Result result = std::move(*job.result);
    job.result.reset();
    if (i + window < count) {
      submit(i + window);
    }
    deliver(i, std::move(result));
  }
}

}  // namespace moxtrace::tools::parallel

#endif  // MOXTRACE_TOOLS_PARALLEL_RUNINORDER_H_
