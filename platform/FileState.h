// The reader's view of a file by its path or by an open stream: which file
// it is and how long it is now, what following a log by its name needs in
// order to notice that the file was truncated, moved or replaced. Used by
// moxlog only; the library asks for identities through Platform.h.
#ifndef MOXTRACE_PLATFORM_FILESTATE_H_
#define MOXTRACE_PLATFORM_FILESTATE_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/FileIdentity.h"

namespace moxtrace::platform {

struct FileState {
  FileIdentity identity;
  std::uint64_t size = 0;
};

// nullopt when the path names nothing that can be examined.
std::optional<FileState> PathState(const std::string& path);
std::optional<FileState> OpenFileState(std::FILE* file);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_FILESTATE_H_
