// The report command: files read on several threads, results written in the
// order of the files, so that the output does not depend on the timing.
#include "tools/report/ReportCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tools/callmodel/OutsideText.h"
#include "tools/callmodel/TextSummary.h"
#include "tools/message/ExitStatus.h"
#include "tools/output/FlushOutput.h"
#include "tools/parallel/RunInOrder.h"
#include "tools/report/ReportCsv.h"
#include "tools/report/ReportHtml.h"
#include "tools/report/ReportInput.h"
#include "tools/report/ReportJson.h"

namespace moxtrace::tools {
namespace {

unsigned ThreadCount(const ReportOptions& options) {
  return options.threads != 0 ? options.threads : parallel::WorkerPool::DefaultThreads();
}

// One file's calls, with their JSON lines or CSV rows already made.
struct FileOutput {
  FileCalls file;
  std::string text;
};

bool Write(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err) {
  int status = kExitOk;
  std::vector<reading::CallReport> pageCalls;  // only for the HTML page
  bool first = true;
  if (options.format == ReportFormat::kCsv) {
    Write(out, CsvHeader());
  }

  // JSON and CSV are formatted on the reading threads too; the text summary
  // and the page are made on this one.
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
  const auto work = [&options, &inputs](std::size_t i) {
    FileOutput result;
    result.file = options.record ? ReadRecordCalls(inputs[i].front())
                                 : ReadLogCalls(inputs[i], *options.key);
    if (options.format == ReportFormat::kJson || options.format == ReportFormat::kCsv) {
      for (const reading::CallReport& call : result.file.calls) {
        result.text +=
            options.format == ReportFormat::kJson ? CallJson(call) + "\n" : CsvRow(call);
      }
      result.file.calls.clear();
    }
    return result;
  };
  const auto deliver = [&](std::size_t, FileOutput result) {
    (void)std::fputs(result.file.messages.c_str(), err);
    status = std::max(status, result.file.status);
    Write(out, result.text);
    for (reading::CallReport& call : result.file.calls) {
      if (options.format == ReportFormat::kHtml) {
        pageCalls.push_back(std::move(call));
        continue;
      }
      if (!first) {
        (void)std::fputc('\n', out);
      }
      reading::WriteTextSummary(call, out);
      first = false;
    }
  };
  parallel::RunInOrder<FileOutput>(inputs.size(), ThreadCount(options), work, deliver);

  if (options.format == ReportFormat::kHtml) {
    if (options.htmlPath == "-") {
      WriteHtmlPage(pageCalls, out);
    } else {
      std::FILE* file = std::fopen(options.htmlPath.c_str(), "wb");
      if (file == nullptr) {
        (void)std::fprintf(err, "moxlog: %s: cannot create: %s\n",
                           reading::TerminalText(options.htmlPath).c_str(),
                           std::strerror(errno));
        return kExitFailure;
      }
      const bool written = WriteHtmlPage(pageCalls, file);
      if (std::fclose(file) != 0 || !written) {
        (void)std::fprintf(err, "moxlog: %s: cannot write: %s\n",
                           reading::TerminalText(options.htmlPath).c_str(),
                           std::strerror(errno));
        return kExitFailure;
      }
    }
  }
  if (!FlushOutput(out, err)) {
    status = kExitFailure;
  }
  return status;
}

}  // namespace moxtrace::tools
