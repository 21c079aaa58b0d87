// Which file a path or an open stream is, and how long it is: what
// following a log by its name needs in order to notice that the file was
// truncated or replaced.
#ifndef MOXTRACE_TOOLS_OS_FILEIDENTITY_H_
#define MOXTRACE_TOOLS_OS_FILEIDENTITY_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace moxtrace::tools {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;

  bool IsSameFileAs(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// nullopt when the path names nothing that can be examined.
std::optional<FileIdentity> IdentifyPath(const std::string& path);
std::optional<FileIdentity> IdentifyOpenFile(std::FILE* file);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_OS_FILEIDENTITY_H_
