// Why a file could not be opened, found after the fact by looking at its
// path: the open's own error is gone by then (other calls ran since), and
// looking again costs nothing on the paths that succeed.
#ifndef MOXTRACE_PLATFORM_PATHPROBLEM_H_
#define MOXTRACE_PLATFORM_PATHPROBLEM_H_

#include <cstdint>
#include <string>

namespace moxtrace::platform {

enum class PathProblem {
  kMissing,      // nothing at the path; its folder is there
  kNoDirectory,  // the folder of the path is missing (or no folder)
  kNotRegular,   // a directory, a FIFO, a device at the path
  kTooLarge,     // a regular file above the size given
  kNoAccess,     // no permission to open it as asked (or to create it)
  kTooLong,      // the path or one of its names is too long
  kOther,        // none of these: the open failed for another reason
};

// What stands in the way of opening the file at `path`, for reading or for
// appending (`forWriting`, which creates a missing file). `maxSize` 0 sets
// no limit. Opens nothing, and never blocks on a FIFO.
PathProblem ProbePath(const std::string& path, bool forWriting, std::uint64_t maxSize);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_PATHPROBLEM_H_
