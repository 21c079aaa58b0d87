// Which records --grep, --since and --until let through.
#ifndef MOXTRACE_TOOLS_RECORD_RECORDFILTER_H_
#define MOXTRACE_TOOLS_RECORD_RECORDFILTER_H_

#include <memory>
#include <optional>
#include <string>

#include "tools/record/ParsedLine.h"

namespace re2 {
class RE2;
}

namespace moxtrace::tools {

// A compiled --grep pattern, shared by the copies of a filter.
using GrepPattern = std::shared_ptr<const re2::RE2>;

// Compiles a pattern in RE2's syntax (the egrep family, without
// backreferences), which matches in time linear in the message whatever
// the pattern; nullptr, with the reason in `error`, when it is not valid.
GrepPattern CompileGrep(const std::string& pattern, std::string* error);

class RecordFilter {
 public:
  RecordFilter() = default;
  // `grep`, unless null, is searched for in the message. `since` and `until` bound the
  // time of day of the prefix to the millisecond, both ends included; when
  // `since` is later than `until` the range runs through midnight. A line
  // without a time prefix passes only when neither is given.
  RecordFilter(GrepPattern grep, std::optional<LocalTime> since,
               std::optional<LocalTime> until);

  // The same filter with a compiled pattern of its own. An RE2 serves many
  // threads, but they queue on the lock around its cache; each thread that
  // filters at the same time as others keeps its own copy.
  RecordFilter WithOwnPattern() const;

  bool Accepts(const ParsedLine& line) const;
  // Whether every line passes: no pattern and no time bounds.
  bool AcceptsAll() const { return !grep_ && !since_ && !until_; }

 private:
  bool InTimeRange(const LocalTime& time) const;

  GrepPattern grep_;
  std::optional<LocalTime> since_;
  std::optional<LocalTime> until_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_RECORD_RECORDFILTER_H_
