// Looking at a path that failed to open, with the file's attributes.
#include "platform/PathProblem.h"

#include <windows.h>

namespace moxtrace::platform {
namespace {

// The separator stays on the result, so "C:\a.log" gives "C:\", the drive's root, and not "C:",
// which Windows takes as the current directory on that drive. A bare file name gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) {
    return ".";
  }
  return path.substr(0, separator + 1);
}

PathProblem ProblemOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return PathProblem::kNoDirectory;
    case ERROR_FILENAME_EXCED_RANGE:
      return PathProblem::kTooLong;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return PathProblem::kNoAccess;
    default:
      return PathProblem::kOther;
  }
}

}  // namespace

// The checks run in order and the first that fits decides: a read-only file over the limit is
// kTooLarge, not kNoAccess.
PathProblem ProbePath(const std::string& path, bool forWriting, std::uint64_t maxSize) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return ProblemOf(error);
    }
    const DWORD folder = ::GetFileAttributesA(FolderOf(path).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return PathProblem::kNoDirectory;
    }
    // A missing file in an existing folder explains a failed read, but a writer could create it,
    // so there the cause lies elsewhere.
    return forWriting ? PathProblem::kOther : PathProblem::kMissing;
  }
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return PathProblem::kNotRegular;
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // A maxSize of 0 means no limit; a file of exactly maxSize bytes passes.
  if (maxSize != 0 && size > maxSize) {
    return PathProblem::kTooLarge;
  }
  if (forWriting && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return PathProblem::kNoAccess;
  }
  // The attributes show no obstacle, which does not mean that an open would succeed.
  return PathProblem::kOther;
}

}  // namespace moxtrace::platform
