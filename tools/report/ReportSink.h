// Where `moxlog report` sends its calls: one sink a format (text, JSON,
// CSV, the page), each walking the one value a call is read into. The
// command formats calls on its reading threads and hands them to the sink
// in the order of the inputs.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTSINK_H_
#define MOXTRACE_TOOLS_REPORT_REPORTSINK_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "tools/callmodel/CallValue.h"

namespace moxtrace::tools {

class ReportSink {
 public:
  virtual ~ReportSink() = default;

  // Before the first call, on the command's thread: a header, if any.
  virtual void Begin(std::FILE* out) { (void)out; }
  // A call's output, on a reading thread while other threads format other
  // calls: reads the call and nothing the sink changes.
  virtual std::string Format(const reading::CallValue& call) const = 0;
  // Takes one call and what Format made of it, in the order of the calls,
  // one call at a time (on whichever thread holds the turn).
  virtual void Take(const reading::CallValue& call, std::string text, std::FILE* out) = 0;
  // After the last call, on the command's thread: an ExitStatus, with a
  // line on `err` for a failure.
  virtual int End(std::FILE* out, std::FILE* err) {
    (void)out;
    (void)err;
    return 0;
  }
};

// Makes a fresh sink for one run.
using SinkMaker = std::function<std::unique_ptr<ReportSink>()>;

// The formats, one file each.
std::unique_ptr<ReportSink> TextSink();  // the summary, one call after another
std::unique_ptr<ReportSink> JsonSink();  // one JSON object a line
std::unique_ptr<ReportSink> CsvSink();   // a header line, then one row a call
// One page for every call, written to `path` ("-": the output) at the end.
std::unique_ptr<ReportSink> HtmlSink(std::string path);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTSINK_H_
