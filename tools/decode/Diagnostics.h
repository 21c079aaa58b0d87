// Standard error of a decode: messages go out as they come, after the
// progress line has been taken away. Used by the decoding thread only.
#ifndef MOXTRACE_TOOLS_DECODE_DIAGNOSTICS_H_
#define MOXTRACE_TOOLS_DECODE_DIAGNOSTICS_H_

#include <cstdio>
#include <string>

#include "tools/message/Progress.h"
#include "tools/output/ByteBuffer.h"
#include "tools/output/JsonText.h"

namespace moxtrace::tools {

class Diagnostics {
 public:
  // `err` must stay open while the object is used.
  // `json`: each message is one JSON object a line, {"file":..,"message":..}
  // (no "file" for a message about no one file), for a reader of --json output.
  Diagnostics(std::FILE* err, bool showProgress, bool json = false)
      : err_(err), progress_(err, showProgress), json_(json) {}

  // A message about `file`: "moxlog: FILE: TEXT", or its JSON object.
  void Say(const std::string& file, const std::string& text) {
    if (!json_) {
      Write("moxlog: " + file + ": " + text + "\n");
      return;
    }
    output::ByteBuffer line;
    line.Append("{\"file\":");
    output::AppendJsonString(file, &line);
    line.Append(",\"message\":");
    output::AppendJsonString(text, &line);
    line.Append("}\n");
    Write(std::string(line.view()));
  }

  // A message about no one file: "moxlog: TEXT", or its JSON object.
  void Note(const std::string& text) {
    if (!json_) {
      Write("moxlog: " + text + "\n");
      return;
    }
    output::ByteBuffer line;
    line.Append("{\"message\":");
    output::AppendJsonString(text, &line);
    line.Append("}\n");
    Write(std::string(line.view()));
  }

  void Write(const std::string& lines) {
    progress_.Clear();
    (void)std::fputs(lines.c_str(), err_);
  }

  Progress& progress() { return progress_; }

 private:
  std::FILE* err_;
  Progress progress_;
  bool json_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_DIAGNOSTICS_H_
