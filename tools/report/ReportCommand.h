// `moxlog report`: the calls of report dumps in logs, or of raw 212-byte
// gross reports, each read once into its value and handed to one sink (a
// text summary, JSON lines, CSV or one HTML page).
#ifndef MOXTRACE_TOOLS_REPORT_REPORTCOMMAND_H_
#define MOXTRACE_TOOLS_REPORT_REPORTCOMMAND_H_

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/key/KeySource.h"
#include "tools/report/ReportSink.h"

namespace moxtrace::tools {

struct ReportOptions {
  // The log key; needed for logs, not for --record.
  std::optional<LogKey> key;
  bool record = false;  // the inputs are files of 212-byte gross reports
  SinkMaker sink = TextSink;
  std::vector<std::string> files;  // "-" is standard input
  unsigned threads = 0;            // 0: one per processor
};

// Reads options.files, several at once, and hands their calls in the order
// of the files to a sink of options.sink, which writes to `out`, and one
// line per problem to `err`. Returns the ExitStatus of the worst problem
// met.
int RunReport(const ReportOptions& options, std::FILE* out, std::FILE* err);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTCOMMAND_H_
