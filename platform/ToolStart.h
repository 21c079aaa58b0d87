// What a command-line tool sets up before it reads its arguments: the
// arguments as UTF-8, and standard streams that carry bytes as they are.
// Used by moxlog only.
#ifndef MOXTRACE_PLATFORM_TOOLSTART_H_
#define MOXTRACE_PLATFORM_TOOLSTART_H_

#include <string>
#include <vector>

namespace moxtrace::platform {

// The program's arguments, argv[0] first, in UTF-8. POSIX hands them over
// as they are; Windows takes them from the wide command line, so that a
// file name of any script survives whatever the code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// For the life of the object: standard input, output and error carry bytes
// as they are (no line-end translation), and a console that shows them reads
// them as UTF-8 and takes a terminal's escape sequences. The console's own
// settings are given back at the end.
class StandardStreams {
 public:
  StandardStreams();
  // Not trivial on Windows, which gives the console's code page back.
  ~StandardStreams();  // NOLINT(performance-trivially-destructible)
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  // What a Windows console had before; 0: nothing to give back. POSIX
  // has nothing to keep.
  [[maybe_unused]] unsigned consoleCodePage_ = 0;
  [[maybe_unused]] unsigned long outputMode_ = 0;
  [[maybe_unused]] unsigned long errorMode_ = 0;
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_TOOLSTART_H_
