// Reading the calls of one input file for `moxlog report`: the dumps of a
// log, or the 212-byte gross reports of a record file, together with what
// went wrong, worded as `moxlog decode` words it.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTINPUT_H_
#define MOXTRACE_TOOLS_REPORT_REPORTINPUT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/callmodel/CallReport.h"
#include "tools/key/KeySource.h"

namespace moxtrace::tools {

// What reading one input said, once it has been read; its calls went to
// the caller's handler one by one, as they were read.
struct FileCalls {
  std::size_t calls = 0;
  std::string messages;  // for standard error: whole lines, "moxlog: FILE: ..."
  int status = 0;        // an ExitStatus
  // A log read without a problem that holds no dump: what would be said of
  // it and by which file (see ReadLogCalls).
  bool withoutDump = false;
  std::string withoutDumpFile;  // the last file of the log, as shown
};

// Why a log may hold no dump, for the message that says it holds none.
extern const char kDumpHint[];

// Called with each call as soon as it has been read, in the order of the
// input, on the reading thread.
using CallHandler = std::function<void(reading::CallReport&&)>;

// The files of one rotated log, oldest first, read as one log: a dump that
// a rotation split across two of them is found whole. Messages name the
// file they are about. A name "-" is standard input, which one caller at a
// time may read.
// When `withoutDumpApart`, a log without a dump is only flagged
// (FileCalls::withoutDump), its status not raised, for the caller to judge
// among many logs; else it is said as a damage.
FileCalls ReadLogCalls(const std::vector<std::string>& names, const LogKey& key,
                       const CallHandler& onCall, bool withoutDumpApart = false);

// The input files in groups read as one log each: consecutive members of a
// rotated log, oldest first (NAME.2 NAME.1 NAME), form one group; every
// other file is a group of its own.
std::vector<std::vector<std::string>> GroupRotatedLogs(
    const std::vector<std::string>& files);
FileCalls ReadRecordCalls(const std::string& name, const CallHandler& onCall);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTINPUT_H_
