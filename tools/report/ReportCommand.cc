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

#include "tools/callmodel/OutsideText.h"
#include "tools/input/LogFolder.h"
#include "tools/message/ExitStatus.h"
#include "tools/output/FlushOutput.h"
#include "tools/parallel/RunInOrder.h"
#include "tools/record/ModuleNames.h"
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
  // A folder stands for its logs; the files in it that are no log are
  // named once, here, and passed over.
  const input::ExpandedInputs expanded = input::ExpandFolders(options.files);
  for (const auto& passed : expanded.passedOver) {
    (void)std::fprintf(err, "moxlog: %s: %s\n",
                       reading::TerminalText(passed.file).c_str(), passed.reason.c_str());
  }
  int status = kExitOk;
  for (const std::string& folder : expanded.foldersWithoutLog) {
    (void)std::fprintf(err, "moxlog: %s: no log in this folder\n",
                       reading::TerminalText(folder).c_str());
    status = kExitFailure;
  }
  std::vector<std::vector<std::string>> inputs;
  if (options.record) {
    for (const std::string& name : expanded.files) {
      inputs.push_back({name});
    }
  } else {
    inputs = GroupRotatedLogs(expanded.files);
  }
  // Over many logs (a folder, a glob) the logs without a dump are judged
  // together at the end: most of a customer's logs are other modules'.
  const bool manyLogs = !options.record && (inputs.size() > 1 || expanded.anyFolder);
  std::size_t callsRead = 0;
  std::size_t otherModules = 0;                    // passed over without a word
  std::vector<std::string> reportLogsWithoutDump;  // the report module's own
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
                               : ReadLogCalls(inputs[i], *options.key, onCall, manyLogs);
    return done;
  };
  const auto deliver = [&](std::size_t i, InputDone done) {
    (void)std::fputs(done.file.messages.c_str(), err);
    status = std::max(status, done.file.status);
    callsRead += done.file.calls;
    if (done.file.withoutDump) {
      if (ModuleForFileName(done.file.withoutDumpFile) == "MOX_REPORT_MODULE") {
        reportLogsWithoutDump.push_back(done.file.withoutDumpFile);
      } else {
        ++otherModules;
      }
    }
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

  if (manyLogs) {
    // The report module's logs without a dump are worth a word; the hint
    // on "tracelevel" only when no log at all held one.
    for (const std::string& file : reportLogsWithoutDump) {
      (void)std::fprintf(err, "moxlog: %s: no report dump in this log%s%s\n",
                         file.c_str(), callsRead == 0 ? ": " : "",
                         callsRead == 0 ? kDumpHint : "");
    }
    if (otherModules > 0) {
      (void)std::fprintf(
          err, "moxlog: %zu %s without a report dump passed over%s%s\n", otherModules,
          otherModules == 1 ? "log" : "logs",
          callsRead == 0 && reportLogsWithoutDump.empty() ? "; " : "",
          callsRead == 0 && reportLogsWithoutDump.empty() ? kDumpHint : "");
    }
    if (callsRead == 0 && (otherModules > 0 || !reportLogsWithoutDump.empty())) {
      status = std::max(status, static_cast<int>(kExitDamaged));
    }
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
