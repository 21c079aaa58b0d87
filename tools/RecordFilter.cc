// Filtering of trace lines.
#include "tools/RecordFilter.h"

#include <utility>

namespace moxtrace::tools {
namespace {

int Seconds(const TimeOfDay& t) { return (t.hour * 60 + t.minute) * 60 + t.second; }

}  // namespace

// std::regex reports a bad pattern by throwing; the exception ends here, and `error` is written
// only in that case.
std::optional<std::regex> CompileGrep(const std::string& pattern, std::string* error) {
  try {
    return std::regex(pattern, std::regex::ECMAScript | std::regex::optimize);
  } catch (const std::regex_error& e) {
    *error = e.what();
    return std::nullopt;
  }
}

RecordFilter::RecordFilter(std::optional<std::regex> grep, std::optional<TimeOfDay> since,
                           std::optional<TimeOfDay> until)
    : grep_(std::move(grep)), since_(since), until_(until) {}

// Compares seconds since midnight; a bound that is not set lets every time through.
bool RecordFilter::InTimeRange(const TimeOfDay& time) const {
  const int t = Seconds(time);
  const bool afterSince = !since_ || t >= Seconds(*since_);
  const bool beforeUntil = !until_ || t <= Seconds(*until_);
  // From 23:00 to 01:00, 82800 is greater than 3600, so meeting one bound is enough: 23:30 passes
  // the first, 00:30 the second, and 12:00 neither.
  if (since_ && until_ && Seconds(*since_) > Seconds(*until_)) {
    return afterSince || beforeUntil;
  }
  return afterSince && beforeUntil;
}

bool RecordFilter::Accepts(const TraceLine& line) const {
  if (since_ || until_) {
    if (!line.time || !InTimeRange(*line.time)) {
      return false;
    }
  }
  // A match anywhere in the message is enough; the pattern has to anchor itself if it wants more.
  if (grep_ && !std::regex_search(line.message.begin(), line.message.end(), *grep_)) {
    return false;
  }
  return true;
}

}  // namespace moxtrace::tools
