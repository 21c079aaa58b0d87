// Finding the files of a rotated log.
#include "tools/decode/RotatedMembers.h"

#include "platform/FileState.h"

namespace moxtrace::tools {
namespace {

std::string Member(const std::string& name, int n) {
  return name + '.' + static_cast<char>('0' + n);
}

}  // namespace

std::vector<std::string> RotatedMembers(
    const std::string& name, const std::function<bool(const std::string&)>& exists) {
  int oldest = kMostRotatedFiles;
  while (oldest > 0 && !exists(Member(name, oldest))) {
    --oldest;
  }
  std::vector<std::string> members;
  for (int n = oldest; n >= 1; --n) {
    members.push_back(Member(name, n));
  }
  members.push_back(name);
  return members;
}

std::vector<std::string> ExpandRotated(const std::vector<std::string>& names) {
  std::vector<std::string> files;
  for (const std::string& name : names) {
    if (name == "-") {
      files.push_back(name);
      continue;
    }
    for (std::string& member : RotatedMembers(name, [](const std::string& path) {
           return platform::PathState(path).has_value();
         })) {
      files.push_back(std::move(member));
    }
  }
  return files;
}

}  // namespace moxtrace::tools
