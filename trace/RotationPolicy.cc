// Reading the size cap and the kept count of a module's log.
#include "trace/RotationPolicy.h"

#include <algorithm>
#include <optional>

#include "trace/LogConfig.h"

namespace moxtrace::trace {
namespace {

// The value when it counts: present, a number, and not negative. Text such
// as "big" reads as 0 under the profile rules, which is not what was meant.
std::optional<int> Counted(const ProfileNumber& value) {
  std::size_t at = 0;
  const std::string& text = value.text;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
    ++at;
  }
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    ++at;
  }
  if (at >= text.size() || text[at] < '0' || text[at] > '9' || value.number < 0) {
    return std::nullopt;
  }
  return value.number;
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
  const std::uint64_t capKiB = static_cast<std::uint64_t>(
      Counted(moduleCap).value_or(Counted(globalCap).value_or(0)));
  if (capKiB > 0) {
    policy.capBytes = std::max(capKiB, kMinCapKiB) * 1024u;
  }
  policy.keep =
      std::clamp(Counted(moduleKeep).value_or(Counted(globalKeep).value_or(kDefaultKeep)),
                 1, kMaxKeep);
  return policy;
}

RotationPolicy ReadRotationPolicy(const platform::ProfileFile& config,
                                  const char* section) {
  return ResolveRotationPolicy(
      Read(config, section, kMaxSizeKey), Read(config, section, kKeepKey),
      Read(config, kGlobalSection, kMaxSizeKey), Read(config, kGlobalSection, kKeepKey));
}

}  // namespace moxtrace::trace
