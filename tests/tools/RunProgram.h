// Runs a program as a user would from a shell: its own process, standard
// input from a file, standard output and error captured in files.
#ifndef MOXTRACE_TESTS_TOOLS_RUNPROGRAM_H_
#define MOXTRACE_TESTS_TOOLS_RUNPROGRAM_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace moxtrace::testing {

struct ProgramRun {
  pid_t pid = -1;
  std::filesystem::path outPath;
  std::filesystem::path errPath;
};

struct ProgramResult {
  int status = -1;   // the exit status; 128 + the signal when killed by one
  long peakKib = 0;  // the program's peak resident memory
  std::string out;
  std::string err;
};

struct ProgramSetup {
  std::filesystem::path workDir;    // also holds the captured output
  std::string input = "/dev/null";  // standard input
  // MOXTRACE_LOG_KEY for the program; unset when empty.
  std::string logKey;
  // The program's working directory; the test's own when empty.
  std::filesystem::path cwd;
  // When root runs the tests, the user id to run the program as; -1 keeps it.
  int user = -1;
};

// Starts `program` with `args` and returns at once.
ProgramRun StartProgram(const std::string& program, const std::vector<std::string>& args,
                        const ProgramSetup& setup);

// Waits for the program to end and collects what it wrote.
ProgramResult FinishProgram(const ProgramRun& run);

inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& args,
                                const ProgramSetup& setup) {
  return FinishProgram(StartProgram(program, args, setup));
}

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TOOLS_RUNPROGRAM_H_
