// Which records --grep, --since and --until let through.
#ifndef MOXTRACE_TOOLS_RECORD_RECORDFILTER_H_
#define MOXTRACE_TOOLS_RECORD_RECORDFILTER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/record/ParsedLine.h"

namespace moxtrace::tools {

// A compiled --grep pattern. Whatever the pattern, it matches in time
// linear in the message: the build has RE2 (record/Re2Grep.cc), or, where
// no such engine is packaged (Windows), fixed strings joined by '|'
// (record/FixedStringsGrep.cc); never a backtracking engine.
class GrepMatcher {
 public:
  virtual ~GrepMatcher() = default;
  // Whether the pattern occurs anywhere in `message`. Safe to call from
  // several threads at once.
  virtual bool Matches(std::string_view message) const = 0;
  // The same pattern compiled anew, for a thread that filters beside
  // others (a shared RE2 makes them queue on the lock around its cache).
  virtual std::shared_ptr<const GrepMatcher> Copy() const = 0;
};

// A compiled --grep pattern, shared by the copies of a filter.
using GrepPattern = std::shared_ptr<const GrepMatcher>;

// Compiles a pattern in the build's syntax; nullptr, with the reason in
// `error` (when not null), when it is not valid there.
GrepPattern CompileGrep(const std::string& pattern, std::string* error);

// What --help says of the pattern's syntax.
const char* GrepSyntax();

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
