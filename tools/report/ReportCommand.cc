// The report command: files read on several threads, each call formatted
// where it was read and handed to the sink in the order of the files, so
// that the output does not depend on the timing. A file's calls go out as
// they are read: no output keeps a whole file in memory.
#include "tools/report/ReportCommand.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/message/ExitStatus.h"
#include "tools/output/FlushOutput.h"
#include "tools/parallel/RunInOrder.h"
#include "tools/report/CallTurns.h"
#include "tools/report/ReportInput.h"

namespace moxtrace::tools {
namespace {

unsigned ThreadCount(const ReportOptions& options) {
  return options.threads != 0 ? options.threads : parallel::WorkerPool::DefaultThreads();
}

// One input once read: what was said of it, and the calls it still holds.
struct InputDone {
  FileCalls file;
  CallTurns::Held held;
};

}  // namespace

int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err) {
  const std::unique_ptr<ReportSink> sink = options.sink();
  sink->Begin(out);

  // Consecutive files of one rotated log are read as one log, so that a
  // dump split by a rotation is found whole.
  std::vector<std::vector<std::string>> inputs;
  if (options.record) {
    for (const std::string& name : options.files) {
      inputs.push_back({name});
    }
  } else {
    inputs = GroupRotatedLogs(options.files);
  }
  CallTurns turns(*sink, out);
  const ReportSink& formatter = *sink;
  const auto work = [&](std::size_t i) {
    InputDone done;
    const CallHandler onCall = [&](reading::CallReport&& report) {
      reading::CallValue call = reading::ReadCall(std::move(report));
      std::string text = formatter.Format(call);
      turns.Add(i, done.held, std::move(call), std::move(text));
    };
    done.file = options.record ? ReadRecordCalls(inputs[i].front(), onCall)
                               : ReadLogCalls(inputs[i], *options.key, onCall);
    return done;
  };
  int status = kExitOk;
  const auto deliver = [&](std::size_t i, InputDone done) {
    (void)std::fputs(done.file.messages.c_str(), err);
    status = std::max(status, done.file.status);
    turns.Finish(i, done.held);
  };
  // One thread reads the inputs one after another; several take them in
  // their order, each waiting for its turn only behind the ones before it.
  const unsigned threads = ThreadCount(options);
  if (threads <= 1 || inputs.size() <= 1) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      deliver(i, work(i));
    }
  } else {
    parallel::RunInOrder<InputDone>(inputs.size(), threads, work, deliver);
  }

  const int ended = sink->End(out, err);
  if (ended != kExitOk) {
    return ended;
  }
  if (!FlushOutput(out, err)) {
    status = kExitFailure;
  }
  return status;
}

}  // namespace moxtrace::tools
