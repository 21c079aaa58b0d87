// fork and exec, with the three standard streams redirected to files.
#include "tools/RunProgram.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace moxtrace::testing {
namespace {

// Launches a child process whose standard streams are files, then reaps it and gathers what it
// left there. StartProgram forks and returns without waiting; the ProgramRun it hands back carries
// the pid and file paths that FinishProgram needs. Setup failures in the child surface only as
// exit statuses 124 to 127.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Numbers the output files, so runs sharing a workDir don't overwrite each other: the first gets
// run0.out and run0.err.
std::atomic<int> g_runs{0};

}  // namespace

ProgramRun StartProgram(const std::string& program, const std::vector<std::string>& args,
                        const ProgramSetup& setup) {
  ProgramRun run;
  const int n = g_runs++;
  run.outPath = setup.workDir / ("run" + std::to_string(n) + ".out");
  run.errPath = setup.workDir / ("run" + std::to_string(n) + ".err");

  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argStrings.size() + 1);
  // argv points into argStrings, which must not change from here until execv.
  for (std::string& a : argStrings) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  run.pid = ::fork();
  if (run.pid == 0) {
    // Opened before chdir and the user switch, so relative paths resolve against the test's
    // directory, with the test's rights.
    const int in = ::open(setup.input.c_str(), O_RDONLY);
    const int out = ::open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) {
      ::_exit(126);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!setup.cwd.empty() && ::chdir(setup.cwd.c_str()) != 0) {
      ::_exit(124);
    }
    if (setup.logKey.empty()) {
      ::unsetenv("MOXTRACE_LOG_KEY");
    } else {
      ::setenv("MOXTRACE_LOG_KEY", setup.logKey.c_str(), 1);
    }
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (setup.user >= 0 && (::setgid(static_cast<gid_t>(setup.user)) != 0 ||
                            ::setuid(static_cast<uid_t>(setup.user)) != 0)) {
      ::_exit(125);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return run;
}

ProgramResult FinishProgram(const ProgramRun& run) {
  ProgramResult result;
  int status = 0;
  struct rusage usage {};
  // After a failed fork pid is -1, the wait is skipped and status stays -1.
  if (run.pid > 0 && ::wait4(run.pid, &status, 0, &usage) == run.pid) {
    result.peakKib = usage.ru_maxrss;
    if (WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
      // Death by SIGKILL (9) gives 137, as in a shell.
      result.status = 128 + WTERMSIG(status);
    }
  }
  // Read only after the wait, when the program has finished writing; a file that can't be opened
  // gives an empty string.
  result.out = Slurp(run.outPath);
  result.err = Slurp(run.errPath);
  return result;
}

}  // namespace moxtrace::testing
