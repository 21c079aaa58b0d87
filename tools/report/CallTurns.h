// Hands the calls of several inputs, read at once on several threads, to
// one sink in the order of the inputs. The input whose turn it is hands each
// call over as soon as it has been read; any other holds at most kHeldCalls
// and then waits for its turn, so that memory stays bounded however many
// calls an input holds.
#ifndef MOXTRACE_TOOLS_REPORT_CALLTURNS_H_
#define MOXTRACE_TOOLS_REPORT_CALLTURNS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/callmodel/CallValue.h"
#include "tools/report/ReportSink.h"

namespace moxtrace::tools {

class CallTurns {
 public:
  static constexpr std::size_t kHeldCalls = 32;

  // The calls that one input has read but not handed over yet, with what
  // the sink made of each; owned by that input's reading thread.
  using Held = std::vector<std::pair<reading::CallValue, std::string>>;

  // `sink` and `out` outlive the turns. The inputs must be started in their
  // order, each on its own thread or each after the one before it has
  // finished: an input waits only for inputs before it.
  CallTurns(ReportSink& sink, std::FILE* out) : sink_(sink), out_(out) {}

  // On the reading thread of `input`: one more call, handed over now if it
  // is the input's turn, else held; with kHeldCalls held, waits for the turn.
  void Add(std::size_t input, Held& held, reading::CallValue call, std::string text);

  // On the command's thread, for each input in turn once it has been read
  // whole: hands over what it still holds and gives the turn to the next.
  void Finish(std::size_t input, Held& held);

 private:
  void HandOver(Held& held);

  ReportSink& sink_;
  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable turned_;
  std::size_t turn_ = 0;  // guarded by mutex_: the input that hands over
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_CALLTURNS_H_
