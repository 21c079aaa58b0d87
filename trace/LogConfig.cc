// Paths of the configuration file and of the module logs.
#include "trace/LogConfig.h"

#include "platform/Platform.h"

namespace moxtrace::trace {

std::string ConfigPathFor(const std::string& executablePath, char separator) {
  if (executablePath.empty()) {
    return {};
  }
  const std::size_t last = executablePath.rfind(separator);
  std::string path =
      last == std::string::npos ? std::string() : executablePath.substr(0, last + 1);
  path += kConfigFileName;
  // A cut path would name another file, so an over-long one is refused.
  if (path.size() > kMaxConfigPath) {
    return {};
  }
  return path;
}

std::string ConfigFilePath() {
  return ConfigPathFor(platform::ExecutablePath(), platform::PathSeparator());
}

std::string JoinLogPath(const std::string& root, const std::string& fileName) {
  if (root.size() + fileName.size() > platform::kMaxLogPath) {
    return {};
  }
  return root + fileName;
}

}  // namespace moxtrace::trace
