// Single values of a configuration file, through the platform's reader.
#include "platform/Platform.h"

namespace moxtrace::platform {

std::string ReadProfileString(const char* section, const char* key,
                              const std::string& file) {
  // Opened anew on each call, so two calls may see different contents; values that must agree need
  // one shared ProfileFile.
  const std::unique_ptr<ProfileFile> profile = OpenProfileFile(file);
  return profile ? profile->String(section, key) : std::string();
}

int ReadProfileInt(const char* section, const char* key, int fallback,
                   const std::string& file) {
  const std::unique_ptr<ProfileFile> profile = OpenProfileFile(file);
  // A null profile must not be dereferenced, so a refused file yields `fallback` here.
  return profile ? profile->Int(section, key, fallback) : fallback;
}

}  // namespace moxtrace::platform
