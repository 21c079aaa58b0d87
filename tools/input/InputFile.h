// Opening moxlog's inputs: a named file, or standard input for "-". Both
// commands open their inputs here, so that they refuse the same things in
// the same words and read through the same buffer.
#ifndef MOXTRACE_TOOLS_INPUT_INPUTFILE_H_
#define MOXTRACE_TOOLS_INPUT_INPUTFILE_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace moxtrace::tools::input {

// Opens `name` to be read as bytes; "-" is standard input. On failure
// returns nullptr and sets *reason to what moxlog says of the file:
// "cannot read: it is a directory" or "cannot open: " and the system's
// reason.
std::FILE* OpenInput(const std::string& name, std::string* reason);

// Closes `file` unless it is null or standard input, which outlives the
// reader.
void CloseInput(std::FILE* file);

// The read buffer of one stream at a time: 64 KiB rather than stdio's 4 KiB.
// The buffer is given to stdio, since with a null one glibc keeps its 4 KiB
// whatever size is asked. It must outlive the stream's reading.
class StreamBuffer {
 public:
  static constexpr std::size_t kSize = 1 << 16;

  // Gives the buffer to `file`, before anything is read from it. Standard
  // input keeps its own; failing to enlarge the buffer only costs speed.
  void Attach(std::FILE* file);

 private:
  std::unique_ptr<char[]> bytes_;
};

}  // namespace moxtrace::tools::input

#endif  // MOXTRACE_TOOLS_INPUT_INPUTFILE_H_
