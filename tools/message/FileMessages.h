// What moxlog says about one input file: whole lines "moxlog: FILE: TEXT"
// for standard error, and the worst exit status among them. The report
// command collects a file's lines on the thread that reads it and writes
// them at the file's turn; the decode command takes each line as it comes,
// since it may follow a file for hours.
#ifndef MOXTRACE_TOOLS_MESSAGE_FILEMESSAGES_H_
#define MOXTRACE_TOOLS_MESSAGE_FILEMESSAGES_H_

#include <string>

#include "tools/message/ExitStatus.h"

namespace moxtrace::tools {

class FileMessages {
 public:
  explicit FileMessages(std::string file) : file_(std::move(file)) {}

  // Adds the line of `text` and raises the status to `status` at least.
  void Say(int status, const std::string& text);

  // Raises the status without a line (the line was said already, or is
  // someone else's).
  void Raise(int status);

  // The lines added since the last Take, which are then forgotten.
  std::string Take();

  int status() const { return status_; }

 private:
  std::string file_;
  std::string lines_;
  int status_ = kExitOk;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_MESSAGE_FILEMESSAGES_H_
