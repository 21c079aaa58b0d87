// A call judged by the rule table: one finding a rule, each with its
// severity, the metric it looked at and the figure that decided it, and the
// verdict, which is the worst finding.
#ifndef MOXTRACE_TOOLS_CALLMODEL_FINDINGS_H_
#define MOXTRACE_TOOLS_CALLMODEL_FINDINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/callmodel/CallReport.h"
#include "tools/callmodel/RuleTable.h"

namespace moxtrace::reading {

// In rising order of weight for the verdict: a call is good only when no
// finding is worse, and "not judged" (a concern of a stream that ran could
// not be judged) weighs less than a fault that was seen. Not applicable (a
// stream that never ran) weighs nothing.
enum class Severity : uint8_t { kNotApplicable, kGood, kNotJudged, kFair, kPoor };
const char* SeverityName(Severity severity);  // "good", "not judged", ...

struct Finding {
  const Rule* rule = nullptr;
  Severity severity = Severity::kNotApplicable;
  const char* metric = "";        // the field it looked at, by its name
  std::string figure;             // what decided it, for people
  std::optional<uint32_t> value;  // that figure as a number: a share, ms, a code
};

struct Assessment {
  std::vector<Finding> findings;  // one a rule, in the order of the rule table
  // The worst finding of a verdict rule; cause rules do not count.
  Severity verdict = Severity::kNotJudged;
  // The concerns that gave the verdict, for people: "Audio error Play, Video
  // receive frame rate"; for a call too short to judge, that alone.
  std::string because;
  // The fair or poor cause findings beside a fair or poor verdict, for
  // people: "CPU usage (machine)".
  std::string likelyCauses;
};

Assessment AssessCall(const CallReport& report);
Assessment AssessCall(const CallReport& report, const HistogramViews& views);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_FINDINGS_H_
