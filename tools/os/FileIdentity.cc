// File identity from stat: device and inode name a file whatever its path.
#include "tools/os/FileIdentity.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace moxtrace::tools {
namespace {

FileIdentity FromStat(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(status.st_dev);
  identity.inode = static_cast<uint64_t>(status.st_ino);
  // st_size is signed; a negative value cast directly would become a huge size.
  identity.size = status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
  return identity;
}

}  // namespace

std::optional<FileIdentity> IdentifyPath(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link gives the identity of its target.
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FromStat(status);
}

std::optional<FileIdentity> IdentifyOpenFile(std::FILE* file) {
  struct stat status {};
  // The descriptor stays with the opened file even after its path is renamed or replaced, so
  // comparing this with IdentifyPath reveals a replacement.
  if (::fstat(fileno(file), &status) != 0) {
    return std::nullopt;
  }
  return FromStat(status);
}

}  // namespace moxtrace::tools
