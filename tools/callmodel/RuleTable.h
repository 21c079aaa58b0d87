// The rules by which a call is judged, one a concern: which metric each
// looks at, for which stream, from how many samples, and the shares of
// samples at which it calls the call fair or poor. doc/report-rules.md
// gives the same table for people, with the reason for every threshold.
#ifndef MOXTRACE_TOOLS_CALLMODEL_RULETABLE_H_
#define MOXTRACE_TOOLS_CALLMODEL_RULETABLE_H_

#include <cstddef>
#include <cstdint>

#include "report/Histograms.h"

namespace moxtrace::reading {

// What a bucket of a histogram means for the call. Neutral where no range
// is better than another (the send level, the packets per I-frame).
enum class Meaning : uint8_t { kGood, kFair, kPoor, kNeutral };
const char* MeaningName(Meaning meaning);  // "good", "fair", "poor", "neutral"

// The streams a concern belongs to; a stream that did not run makes the
// concern not applicable.
enum class Stream : uint8_t { kCall, kAny, kAudioSend, kVideo, kVideoSend, kVideoRecv };

enum class RuleKind : uint8_t {
  kHistogram,   // shares of samples in the buckets of one histogram
  kVideoGap,    // the longest video gap, in ms
  kProcessCpu,  // the process's CPU usage, in %
  kAudioBit,    // one bit of the audio error word
  kVideoBit,    // one bit of the video error word
  kAudioOther,  // bits of the audio error word that have no name
  kVideoOther,  // likewise for the video word
  kMediaError,  // the media error code
  kReporting,   // reporting switched off or its time over
  kComplete,    // the dump read whole
  kMedia,       // anything exchanged at all
  kAudioRecv,   // audio sent, and the far end's audio heard
  kVideoRecv,   // video sent, and the far end's video seen, where it sent some
  kLength,      // enough samples to judge the call at all
};

// What a finding does: a verdict rule judges what the user lived through
// (loss, delay, jitter, frame rates, freezes, one-way media, errors); a
// cause rule (CPU, bit rates) explains a verdict and never makes one.
enum class Role : uint8_t { kVerdict, kCause };

// The version of the rule table, stored with every judged row so that rows
// judged before a change of rules stay comparable. Raised with any change
// of a rule, a threshold or the verdict's arithmetic.
inline constexpr uint32_t kRulesVersion = 2;

// A table of a few dozen entries, initialised by position: its padding
// costs nothing worth a less readable order.
struct Rule {           // NOLINT(clang-analyzer-optin.performance.Padding)
  const char* id;       // for JSON and the CSV column finding_<id>
  const char* concern;  // for people
  RuleKind kind;
  Stream stream;
  report::HistogramId histogram;  // kHistogram only
  uint32_t mask;                  // kAudioBit and kVideoBit only
  // kHistogram: the fewest samples to judge from; fair when at least
  // fairFrom % of them lie in fair or poor buckets, poor when at least
  // poorFrom % lie in poor buckets. kVideoGap and kProcessCpu: the value
  // from which the call is fair, and poor.
  uint32_t minSamples;
  uint32_t fairFrom;
  uint32_t poorFrom;
  const char* threshold;  // the rule in words, for the page and the JSON
  Role role;
};

extern const Rule kRules[];
extern const std::size_t kRuleCount;
// The rules of the first table, whose CSV columns stand among the first
// columns; the columns of later rules come after every other column.
inline constexpr std::size_t kFirstTableRuleCount = 37;

// The meaning of each bucket of a histogram, the same for the colours of
// the page and the judging.
const Meaning* BucketMeanings(report::HistogramId id);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_RULETABLE_H_
