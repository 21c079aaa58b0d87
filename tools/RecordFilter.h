// Which records --grep, --since and --until let through.
#ifndef MOXTRACE_TOOLS_RECORDFILTER_H_
#define MOXTRACE_TOOLS_RECORDFILTER_H_

#include <optional>
#include <regex>
#include <string>

#include "tools/TraceLine.h"

namespace moxtrace::tools {

// Compiles an ECMAScript pattern for --grep; nullopt, with the reason in
// `error`, when it is not a valid expression.
std::optional<std::regex> CompileGrep(const std::string& pattern, std::string* error);

class RecordFilter {
 public:
  RecordFilter() = default;
  // `grep` is searched for in the message. `since` and `until` bound the
  // time of day of the prefix to the second, both ends included; when
  // `since` is later than `until` the range runs through midnight. A line
  // without a time prefix passes only when neither is given.
  RecordFilter(std::optional<std::regex> grep, std::optional<TimeOfDay> since,
               std::optional<TimeOfDay> until);

  bool Accepts(const TraceLine& line) const;

 private:
  bool InTimeRange(const TimeOfDay& time) const;

  std::optional<std::regex> grep_;
  std::optional<TimeOfDay> since_;
  std::optional<TimeOfDay> until_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_RECORDFILTER_H_
