// A configuration file read by the library's own profile parser from its
// bytes, held in memory: every file on Linux, and on Windows a file that
// starts with a byte order mark.
#ifndef MOXTRACE_PLATFORM_PARSEDPROFILEFILE_H_
#define MOXTRACE_PLATFORM_PARSEDPROFILEFILE_H_

#include <string>
#include <utility>

#include "platform/Platform.h"
#include "platform/ProfileParser.h"

namespace moxtrace::platform {

// Owns the bytes; the answers are those of the Win32 profile functions.
class ParsedProfileFile final : public ProfileFile {
 public:
  explicit ParsedProfileFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string String(const char* section, const char* key) const override {
    return ProfileString(bytes_, section, key);
  }
  std::string Path(const char* section, const char* key) const override {
    return ProfilePath(bytes_, section, key, kMaxPath);
  }
  int Int(const char* section, const char* key, int fallback) const override {
    return ProfileInt(bytes_, section, key, fallback);
  }

 private:
  std::string bytes_;
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_PARSEDPROFILEFILE_H_
