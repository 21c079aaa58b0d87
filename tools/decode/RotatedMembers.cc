// Finding the files of a rotated log.
#include "tools/decode/RotatedMembers.h"

#include <optional>
#include <utility>

#include "platform/FileState.h"
#include "platform/StreamFiles.h"
#include "tools/input/InputFile.h"

namespace moxtrace::tools {
namespace {

// Lists a log's files by probing numbered names from the highest down, then naming everything from
// the first hit to the plain name. The number is written as one digit, so it must stay within 0 to
// 9.
std::string Member(const std::string& name, int n) {
  return name + '.' + static_cast<char>('0' + n);
}

}  // namespace

std::vector<std::string> RotatedMembers(
    const std::string& name, const std::function<bool(const std::string&)>& exists) {
  int oldest = kMostRotatedFiles;
  // If only .3 and .1 exist, the list is .3, .2, .1, NAME; if none does, oldest reaches 0 and NAME
  // stands alone.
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

std::vector<OpenedMember> OpenRotatedSet(const std::string& name) {
  const auto exists = [](const std::string& path) {
    return platform::PathState(path).has_value();
  };
  // A rotation renames a few files in microseconds: a few tries see the
  // set between two of them.
  constexpr int kTries = 100;
  std::vector<OpenedMember> members;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    for (OpenedMember& member : members) {
      if (member.stream != nullptr) {
        (void)std::fclose(member.stream);
      }
    }
    members.clear();
    bool steady = true;
    for (std::string& path : RotatedMembers(name, exists)) {
      OpenedMember member;
      member.name = std::move(path);
      const std::optional<platform::FileState> before = platform::PathState(member.name);
      if (before) {
        member.identity = before->identity;
        member.stream = input::OpenInput(member.name, &member.problem);
        // Still there but not to be read, or moved meanwhile (looked at again).
        if (member.stream == nullptr && platform::PathState(member.name)) {
          members.push_back(std::move(member));  // there, but not to be read
          continue;
        }
        member.problem.clear();
        const std::optional<platform::FileState> opened =
            member.stream != nullptr ? platform::OpenFileState(member.stream)
                                     : std::nullopt;
        steady = steady && opened && opened->identity == before->identity;
      }
      members.push_back(std::move(member));
    }
    // Nothing moved while the files were opened: the names still hold them.
    for (const OpenedMember& member : members) {
      const std::optional<platform::FileState> after = platform::PathState(member.name);
      const bool there = member.stream != nullptr || !member.problem.empty();
      steady = steady && after.has_value() == there &&
               (!after || after->identity == member.identity);
    }
    if (steady) {
      break;
    }
  }
  return members;
}

std::string RotatedGapNote(const std::vector<OpenedMember>& set, std::size_t first,
                           std::size_t last) {
  std::string names = set[first].name;
  if (last != first) {
    names += " to " + set[last].name;
  }
  return names +
         ": missing from the rotated log (a rotation stopped part-way, or a file "
         "was removed); reading goes on";
}

}  // namespace moxtrace::tools
