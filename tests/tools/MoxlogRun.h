// Runs the moxlog under test: the one built here (MOXLOG_PATH), or, where
// MOXLOG_EXE is defined, moxlog.exe under Wine through the runner that
// MOXLOG_PATH names then.
#ifndef MOXTRACE_TESTS_TOOLS_MOXLOGRUN_H_
#define MOXTRACE_TESTS_TOOLS_MOXLOGRUN_H_

#include <sstream>
#include <string>
#include <vector>

#include "tools/RunProgram.h"

namespace moxtrace::testing {

inline std::vector<std::string> MoxlogArguments(const std::vector<std::string>& args) {
#ifdef MOXLOG_EXE
  std::vector<std::string> all{MOXLOG_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return all;
#else
  return args;
#endif
}

inline ProgramRun StartMoxlog(const std::vector<std::string>& args,
                              const ProgramSetup& setup) {
  return StartProgram(MOXLOG_PATH, MoxlogArguments(args), setup);
}

inline ProgramResult RunMoxlog(const std::vector<std::string>& args,
                               const ProgramSetup& setup) {
  return FinishProgram(StartMoxlog(args, setup));
}

// The lines of what moxlog printed, without their line ends.
inline std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TOOLS_MOXLOGRUN_H_
