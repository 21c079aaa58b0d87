// Reading the size cap and the kept count of a module's log.
#include "trace/RotationPolicy.h"

#include <algorithm>
#include <optional>

#include "trace/LogConfig.h"

namespace moxtrace::trace {
namespace {

// The value when it counts: present, a number, and not negative, read from
// its digits up to the first that is not one, as the profile rules read
// them, but saturated at `most` instead of wrapping. Text such as "big"
// reads as 0 under the profile rules, which is not what was meant.
std::optional<std::uint64_t> Counted(const ProfileNumber& value, std::uint64_t most) {
  std::size_t at = 0;
  const std::string& text = value.text;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (at >= text.size() || text[at] < '0' || text[at] > '9') {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    number = std::min(most, number * 10 + static_cast<std::uint64_t>(text[at] - '0'));
  }
  if (negative && number != 0) {
    return std::nullopt;
  }
  return number;
}

ProfileNumber Read(const platform::ProfileFile& config, const char* section,
                   const char* key) {
  return ProfileNumber{config.String(section, key), config.Int(section, key, 0)};
}

}  // namespace

RotationPolicy ResolveRotationPolicy(const ProfileNumber& moduleCap,
                                     const ProfileNumber& moduleKeep,
                                     const ProfileNumber& globalCap,
                                     const ProfileNumber& globalKeep) {
  RotationPolicy policy;
  // Past the largest, more digits change nothing.
  constexpr std::uint64_t kMostRead = kMaxCapKiB + 1;
  const std::uint64_t capKiB =
      Counted(moduleCap, kMostRead).value_or(Counted(globalCap, kMostRead).value_or(0));
  if (capKiB > 0) {
    policy.capBytes = std::clamp(capKiB, kMinCapKiB, kMaxCapKiB) * 1024u;
  }
  const std::uint64_t keep =
      Counted(moduleKeep, kMaxKeep + 1)
          .value_or(Counted(globalKeep, kMaxKeep + 1).value_or(kDefaultKeep));
  policy.keep = static_cast<int>(
      std::clamp<std::uint64_t>(keep, 1, static_cast<std::uint64_t>(kMaxKeep)));
  return policy;
}

RotationPolicy ReadRotationPolicy(const platform::ProfileFile& config,
                                  const char* section) {
  return ResolveRotationPolicy(
      Read(config, section, kMaxSizeKey), Read(config, section, kKeepKey),
      Read(config, kGlobalSection, kMaxSizeKey), Read(config, kGlobalSection, kKeepKey));
}

}  // namespace moxtrace::trace
