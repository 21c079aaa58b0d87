// Filtering of trace lines.
#include "tools/record/RecordFilter.h"

#include <utility>

namespace moxtrace::tools {
namespace {

// Decides whether a parsed line passes the time bounds and the pattern. Accepts looks at the time
// first, through InTimeRange, and has the matcher search the message only when the time fits, so
// lines outside the range cost no search. Times are compared as milliseconds since midnight:
// 01:02:03.004 becomes 3723004. No date takes part, so the same time on two days is the same to
// the filter, and a range can run through midnight. The filter is not changed by filtering;
// WithOwnPattern gives a thread its own matcher with the same bounds.
int Milliseconds(const LocalTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

}  // namespace

RecordFilter::RecordFilter(GrepPattern grep, std::optional<LocalTime> since,
                           std::optional<LocalTime> until)
    : grep_(std::move(grep)), since_(since), until_(until) {}

// A filter without a pattern has no matcher to copy and stays without one; the null test keeps
// Copy from being called on nothing.
RecordFilter RecordFilter::WithOwnPattern() const {
  return RecordFilter(grep_ ? grep_->Copy() : nullptr, since_, until_);
}

bool RecordFilter::InTimeRange(const LocalTime& time) const {
  const int t = Milliseconds(time);
  // A bound that is not given counts as met, so with `since` alone everything from that time to
  // the end of the day passes.
  const bool afterSince = !since_ || t >= Milliseconds(*since_);
  const bool beforeUntil = !until_ || t <= Milliseconds(*until_);
  // With 23:00 to 01:00 no time is both after the one and before the other, so requiring both
  // would let nothing through. Either is enough here: 23:30 passes by the first, 00:30 by the
  // second, and 12:00 by neither. Equal bounds do not come here; they let through that single
  // millisecond.
  if (since_ && until_ && Milliseconds(*since_) > Milliseconds(*until_)) {
    return afterSince || beforeUntil;
  }
  return afterSince && beforeUntil;
}

bool RecordFilter::Accepts(const ParsedLine& line) const {
  if (since_ || until_) {
    // The test for a missing time must stay in front, since InTimeRange is given the value inside
    // the optional.
    if (!line.time || !InTimeRange(*line.time)) {
      return false;
    }
  }
  // The search sees the message without its prefix, so a pattern such as "12" does not match on
  // the digits of the time. For a line without a prefix the message is the whole line, and all of
  // it is searched.
  if (grep_ && !grep_->Matches(line.message)) {
    return false;
  }
  return true;
}

}  // namespace moxtrace::tools
