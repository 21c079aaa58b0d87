// Listing the logs of a folder.
#include "tools/input/LogFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "platform/StreamFiles.h"
#include "trace/Coding.h"
#include "trace/LogRecord.h"

namespace moxtrace::tools::input {
namespace {

namespace fs = std::filesystem;

// NAME.<n> (n from 1 to 9) is the n-th older member of NAME's rotated set.
struct Member {
  std::string base;  // the set's name: NAME
  int age = 0;       // 0 for NAME itself
  std::string path;
};

Member MemberOf(const fs::path& path) {
  Member member{path.filename().u8string(), 0, path.u8string()};
  const std::string& name = member.base;
  const std::size_t n = name.size();
  if (n >= 3 && name[n - 2] == '.' && name[n - 1] >= '1' && name[n - 1] <= '9') {
    member.age = name[n - 1] - '0';
    member.base = name.substr(0, n - 2);
  }
  return member;
}

// Empty, or its first two length fields are plausible (the second only when
// the file reaches it); the reason it is not a log otherwise.
bool CanBeLog(const std::string& path, std::string* reason) {
  // Shared as every input is: looking never stops a rotation.
  std::FILE* file = platform::OpenSharedForReading(path);
  if (file == nullptr) {
    *reason = "cannot open";
    return false;
  }
  uint8_t head[trace::kLengthFieldSize];
  std::size_t have = std::fread(head, 1, sizeof head, file);
  bool log = true;
  if (have != 0) {
    const uint32_t first = trace::DecodeFixed32(head);
    log = have == sizeof head && trace::IsPlausibleCipherLength(first);
    if (log && std::fseek(file, static_cast<long>(first), SEEK_CUR) == 0) {
      have = std::fread(head, 1, sizeof head, file);
      log = have != sizeof head ||
            trace::IsPlausibleCipherLength(trace::DecodeFixed32(head));
    }
  }
  (void)std::fclose(file);
  if (!log) {
    *reason = "not a log (its first bytes frame no record), passed over";
  }
  return log;
}

}  // namespace

bool IsFolder(const std::string& name) {
  std::error_code error;
  return name != "-" && fs::is_directory(fs::u8path(name), error);
}

ExpandedInputs ExpandFolders(const std::vector<std::string>& names, bool setsByName) {
  ExpandedInputs result;
  for (const std::string& name : names) {
    if (!IsFolder(name)) {
      result.files.push_back(name);
      continue;
    }
    result.anyFolder = true;
    std::vector<Member> members;
    std::error_code error;
    for (fs::directory_iterator it(fs::u8path(name), error), end; !error && it != end;
         it.increment(error)) {
      std::error_code kind;
      if (it->is_regular_file(kind)) {
        members.push_back(MemberOf(it->path()));
      }
    }
    // By set, the oldest member first, NAME itself last.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      const int ageA = a.age == 0 ? -1 : a.age;
      const int ageB = b.age == 0 ? -1 : b.age;
      return std::tie(a.base, ageB) < std::tie(b.base, ageA);
    });
    const std::size_t before = result.files.size();
    for (const Member& member : members) {
      if (setsByName && member.age != 0) {
        continue;
      }
      std::string reason;
      if (CanBeLog(member.path, &reason)) {
        result.files.push_back(member.path);
      } else {
        result.passedOver.push_back({member.path, reason});
      }
    }
    if (result.files.size() == before) {
      result.foldersWithoutLog.push_back(name);
    }
  }
  return result;
}

}  // namespace moxtrace::tools::input
