// Filtering of trace lines.
#include "tools/record/RecordFilter.h"

#include <re2/re2.h>

#include <utility>

namespace moxtrace::tools {
namespace {

int Milliseconds(const LocalTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

}  // namespace

GrepPattern CompileGrep(const std::string& pattern, std::string* error) {
  RE2::Options options;
  // The reason goes into `error`; RE2 is not to write it to stderr itself.
  options.set_log_errors(false);
  auto compiled = std::make_shared<const RE2>(pattern, options);
  if (!compiled->ok()) {
    *error = compiled->error();
    return nullptr;
  }
  return compiled;
}

RecordFilter::RecordFilter(GrepPattern grep, std::optional<LocalTime> since,
                           std::optional<LocalTime> until)
    : grep_(std::move(grep)), since_(since), until_(until) {}

RecordFilter RecordFilter::WithOwnPattern() const {
  GrepPattern own;
  if (grep_) {
    own = std::make_shared<const RE2>(grep_->pattern(), grep_->options());
  }
  return RecordFilter(std::move(own), since_, until_);
}

bool RecordFilter::InTimeRange(const LocalTime& time) const {
  const int t = Milliseconds(time);
  const bool afterSince = !since_ || t >= Milliseconds(*since_);
  const bool beforeUntil = !until_ || t <= Milliseconds(*until_);
  if (since_ && until_ && Milliseconds(*since_) > Milliseconds(*until_)) {
    return afterSince || beforeUntil;
  }
  return afterSince && beforeUntil;
}

bool RecordFilter::Accepts(const ParsedLine& line) const {
  if (since_ || until_) {
    if (!line.time || !InTimeRange(*line.time)) {
      return false;
    }
  }
  if (grep_ && !RE2::PartialMatch(line.message, *grep_)) {
    return false;
  }
  return true;
}

}  // namespace moxtrace::tools
