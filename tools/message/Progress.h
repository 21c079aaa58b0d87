// A progress line on the terminal for long reads: bytes and records done.
#ifndef MOXTRACE_TOOLS_MESSAGE_PROGRESS_H_
#define MOXTRACE_TOOLS_MESSAGE_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace moxtrace::tools {

class Progress {
 public:
  // Shows nothing unless `enabled`; the caller enables it only when `err`
  // is a terminal. `err` must stay open while the progress is used.
  Progress(std::FILE* err, bool enabled);

  // Called often; redraws at most a few times a second, and only once the
  // work has taken a second.
  void Update(std::string_view file, uint64_t bytes, uint64_t records);

  // Removes the progress line, so that a message or the end starts on a
  // clean line.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* err_;
  bool enabled_;
  bool shown_ = false;
  unsigned calls_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_MESSAGE_PROGRESS_H_
