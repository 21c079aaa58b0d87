// Which file a path or a stream names, as the file system knows it.
#ifndef MOXTRACE_PLATFORM_FILEIDENTITY_H_
#define MOXTRACE_PLATFORM_FILEIDENTITY_H_

#include <cstdint>

namespace moxtrace::platform {

// Device and inode on POSIX; volume serial number and file index on Windows.
// Unique among the files open at a moment.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}
inline bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_FILEIDENTITY_H_
