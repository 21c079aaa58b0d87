// Looking at a path that failed to open, with stat(2) and access(2).
#include "platform/PathProblem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace moxtrace::platform {
namespace {

// The folder part of `path`, "." when it names none, "/" for the root's.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  // Cutting at a slash in position 0 would leave an empty name, so "/a.log" gives "/", while
  // "logs/a.log" gives "logs".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// ProbePath settles ENOENT from the path's own stat before coming here, so ENOENT from the
// folder's stat means that the folder is missing.
PathProblem ProblemOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return PathProblem::kNoDirectory;
    case ENAMETOOLONG:
      return PathProblem::kTooLong;
    case EACCES:
    case EPERM:
    case EROFS:
      return PathProblem::kNoAccess;
    default:
      return PathProblem::kOther;
  }
}

}  // namespace

// Checks run from existence to kind, size and access, and the first that fails names the problem;
// kOther means that none of them explains the failure.
PathProblem ProbePath(const std::string& path, bool forWriting, std::uint64_t maxSize) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error != ENOENT) {
      return ProblemOf(error);
    }
    const std::string folder = FolderOf(path);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
      return ProblemOf(errno);
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
      return PathProblem::kNoDirectory;
    }
    if (!forWriting) {
      return PathProblem::kMissing;
    }
    // Creating a file needs both write and search permission on its folder.
    return ::access(folder.c_str(), W_OK | X_OK) != 0 ? ProblemOf(errno)
                                                      : PathProblem::kOther;
  }
  if (!S_ISREG(info.st_mode)) {
    return PathProblem::kNotRegular;
  }
  // A maxSize of 0 sets no limit, and a file of exactly maxSize bytes passes: with 100, only 101
  // and up are too large.
  if (maxSize != 0 && static_cast<std::uint64_t>(info.st_size) > maxSize) {
    return PathProblem::kTooLarge;
  }
  if (::access(path.c_str(), forWriting ? W_OK : R_OK) != 0) {
    return ProblemOf(errno);
  }
  return PathProblem::kOther;
}

}  // namespace moxtrace::platform
