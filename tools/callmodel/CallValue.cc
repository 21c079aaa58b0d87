// A call's value, worked out in one pass over the source: the histograms
// first, since the no-data reasons and the findings both look at them.
#include "tools/callmodel/CallValue.h"

#include <utility>

#include "tools/callmodel/CallTimes.h"

namespace moxtrace::reading {

CallValue ReadCall(CallReport source) {
  CallValue value;
  value.source = std::move(source);
  const CallReport& call = value.source;
  value.histograms = ViewHistograms(call);
  value.noData = FindNoData(call, value.histograms);
  for (std::size_t i = 0; i < kGrossFieldCount; ++i) {
    value.gross[i] = KnownGross(call, value.noData, i);
  }
  static const std::size_t audioErr = FindGrossField("ulAudioErr").value();
  static const std::size_t videoErr = FindGrossField("ulVideoErr").value();
  value.audioErr = call.Gross(audioErr);
  value.videoErr = call.Gross(videoErr);
  value.assessment = AssessCall(call, value.histograms);
  // 16 hex digits, most significant first.
  value.callId.assign(16, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    value.callId[15 - i] = "0123456789abcdef"[call.sourceHash >> (4 * i) & 0xF];
  }
  value.durationMs = CallDurationMs(call);
  value.longestGapMs = LongestGapMs(call);
  return value;
}

}  // namespace moxtrace::reading
