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

// Whether a file removed while it is open keeps its name taken until it is
// closed (Windows: a rename onto that name fails meanwhile), so that a
// reader that held a file open after reading it could stop a rotation.
// POSIX frees the name at once.
#if defined(_WIN32)
inline constexpr bool kRemovedFileKeepsItsName = true;
#else
inline constexpr bool kRemovedFileKeepsItsName = false;
#endif

// nullopt when the path names nothing that can be examined.
std::optional<FileState> PathState(const std::string& path);
std::optional<FileState> OpenFileState(std::FILE* file);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_FILESTATE_H_
