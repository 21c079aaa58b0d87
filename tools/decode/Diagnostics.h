// Standard error of a decode: messages go out as they come, after the
// progress line has been taken away. Used by the decoding thread only.
#ifndef MOXTRACE_TOOLS_DECODE_DIAGNOSTICS_H_
#define MOXTRACE_TOOLS_DECODE_DIAGNOSTICS_H_

#include <cstdio>
#include <string>

#include "tools/message/Progress.h"

namespace moxtrace::tools {

class Diagnostics {
 public:
  // `err` must stay open while the object is used.
  Diagnostics(std::FILE* err, bool showProgress)
      : err_(err), progress_(err, showProgress) {}

  void Write(const std::string& lines) {
    progress_.Clear();
    (void)std::fputs(lines.c_str(), err_);
  }

  Progress& progress() { return progress_; }

 private:
  std::FILE* err_;
  Progress progress_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_DIAGNOSTICS_H_
