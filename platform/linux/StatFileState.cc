// File state from stat: device and inode name a file whatever its path.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/FileState.h"

namespace moxtrace::platform {
namespace {

FileState FromStat(const struct stat& status) {
  FileState state;
  // Inode numbers are unique only within one device, so identities must be compared by both
  // fields.
  state.identity.volume = static_cast<std::uint64_t>(status.st_dev);
  state.identity.index = static_cast<std::uint64_t>(status.st_ino);
  state.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  return state;
}

}  // namespace

std::optional<FileState> PathState(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FromStat(status);
}

// Asks the descriptor, so the answer stays with the open file after a rename, when PathState may
// find another file there. Bytes still in the stream's buffer are not in the size.
std::optional<FileState> OpenFileState(std::FILE* file) {
  struct stat status {};
  if (::fstat(::fileno(file), &status) != 0) {
    return std::nullopt;
  }
  return FromStat(status);
}

}  // namespace moxtrace::platform
