// moxlog's exit status, the same for every command.
#ifndef MOXTRACE_TOOLS_MESSAGE_EXITSTATUS_H_
#define MOXTRACE_TOOLS_MESSAGE_EXITSTATUS_H_

namespace moxtrace::tools {

// Ordered by weight: a run exits with the worst status that it met.
enum ExitStatus : int {
  kExitOk = 0,       // every record read
  kExitDamaged = 1,  // some record damaged or truncated
  kExitFailure = 2,  // bad usage, no key, a file that cannot be read
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_MESSAGE_EXITSTATUS_H_
