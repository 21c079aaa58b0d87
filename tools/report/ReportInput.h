// Reading the calls of one input file for `moxlog report`: the dumps of a
// log, or the 212-byte gross reports of a record file, together with what
// went wrong, worded as `moxlog decode` words it.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTINPUT_H_
#define MOXTRACE_TOOLS_REPORT_REPORTINPUT_H_

#include <string>
#include <vector>

#include "report/reading/CallReport.h"
#include "tools/key/LogKey.h"

namespace moxtrace::tools {

struct FileCalls {
  std::vector<reading::CallReport> calls;
  std::string messages;  // for standard error: whole lines, "moxlog: FILE: ..."
  int status = 0;        // an ExitStatus
};

// `name` "-" is standard input, which one caller at a time may read.
FileCalls ReadLogCalls(const std::string& name, const LogKey& key);
FileCalls ReadRecordCalls(const std::string& name);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTINPUT_H_
