// How long a call lasted, from the report's own figures. The report keeps
// no end time, but the final computation divides the audio bytes by the
// time since audio connected (its one duration) to give the byte rates, and
// the connect time says how long after the start that was: the duration is
// ulAudioConnectTime + bytes × 1000 / (rate + 1/2) over the direction that
// carried more bytes, within bytes × 1000 / rate² ms of the truth (under
// 10 ms for a minute of speech). Nothing without an audio byte or a rate.
#ifndef MOXTRACE_TOOLS_CALLMODEL_CALLTIMES_H_
#define MOXTRACE_TOOLS_CALLMODEL_CALLTIMES_H_

#include <cstdint>
#include <optional>

#include "tools/callmodel/CallReport.h"

namespace moxtrace::reading {

std::optional<uint64_t> CallDurationMs(const CallReport& call);

// The longest video gap in ms: a dump's working record holds it; a raw
// record's only copy shares its field with a sample count, so nullopt.
std::optional<uint32_t> LongestGapMs(const CallReport& call);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_CALLTIMES_H_
