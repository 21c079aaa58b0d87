// The rule table. The thresholds are the reader's own choice: the report
// records what happened, not what is acceptable. doc/report-rules.md gives
// the reasons.
#include "tools/callmodel/RuleTable.h"

namespace moxtrace::reading {
namespace {

using report::HistogramId;

// Short names so that the table below reads as a grid, one column a bucket from the lowest values
// to the highest. BucketMeanings picks a row by its HistogramId, so the rows must keep the order
// of that enumeration; a swapped pair would still compile and judge one histogram by the other's
// scale.
constexpr Meaning G = Meaning::kGood;
constexpr Meaning F = Meaning::kFair;
constexpr Meaning P = Meaning::kPoor;
constexpr Meaning N = Meaning::kNeutral;

// Low is good for loss, jitter, delay and CPU; low is bad for frame and bit
// rates; the send level and the packets per I-frame say nothing good or bad.
constexpr Meaning kMeanings[report::kHistogramCount][4] = {
    {G, F, P, P},  // audio send loss
    {G, F, P, P},  // audio send jitter
    {G, F, P, P},  // audio send delay
    {G, G, F, P},  // CPU usage
    {N, N, N, N},  // packets per I-frame
    {N, N, N, N},  // video send level
    {P, F, G, G},  // video send frame rate: 0 fps is a frozen picture
    {P, F, G, G},  // inside video send bit rate
    {P, F, G, G},  // actual video send bit rate
    {P, F, G, G},  // video receive frame rate
    {P, F, G, G},  // inside video receive bit rate
    {P, F, G, G},  // actual video receive bit rate
    {G, F, P, P},  // video receive loss
    {G, F, P, P},  // video send loss
    {G, F, P, P},  // video receive jitter
    {G, F, P, P},  // video send jitter
    {G, F, P, P},  // video delay
};

// Goes into the minimum-samples column of the histogram rules and of the two received rules and
// the length rule. The text of the length rule spells out the 10, so it must change together with
// this value.
constexpr uint32_t kMinSamples = 10;

// The shares 10 and 5 are repeated as numbers in the rules that use this text, so both change
// together. Poor needs the smaller share because it counts worse samples: of 100 samples, 8
// between 3 % and 10 % loss and 4 above make 12 % over the first limit, which is fair, and 4 %
// over the second, which is not yet poor.
constexpr const char* kLoss =
    "fair when 10 % of the samples or more lost more than 3 % of the packets; poor when "
    "5 "
    "% or more lost more than 10 %";
// The limits of 30 ms and 50 ms appear only in this text; the rule rows carry just the shares 20
// and 10. With 50 samples, fair starts at 10 samples above 30 ms and poor at 5 above 50 ms.
constexpr const char* kJitter =
    "fair when 20 % of the samples or more are above 30 ms; poor when 10 % or more are "
    "above 50 ms";
constexpr const char* kDelay =
    "fair when 20 % of the samples or more are above 150 ms; poor when 10 % or more are "
    "above 400 ms";
// The condition of more than one sample has no column in the rule, which holds only the shares 25
// and 5. It matters for short calls: one frozen sample in 10 is already 10 %, above the 5 % for
// poor, yet by this wording it is not enough.
constexpr const char* kFrameRate =
    "fair when more than one sample is 0 fps (the picture froze) or 25 % or more are 20 "
    "fps or less; poor when 5 % or more are 0 fps, from more than one sample";
// Both shares are 50, so only the bit rate separates fair from poor: 40 % of the samples at 60
// kbit/s or less and 20 % more up to 120 make 60 % at or below 120, which is fair but not poor.
constexpr const char* kBitRate =
    "fair when half the samples or more are 120 kbit/s or less; poor when half or more "
    "are 60 kbit/s or less";
constexpr const char* kBit = "poor when the bit is set";

// Fills the columns that histogram rules share: no bit mask, the common minimum of samples and the
// verdict role. Here fair and poor are percentages of the samples; the rows written out in full
// give them other units, such as milliseconds for the video gap, so the two numbers mean nothing
// without the rule's kind.
#define MOX_HISTOGRAM_RULE(id, concern, stream, histogram, fair, poor, text)          \
  {                                                                                   \
    id, concern, RuleKind::kHistogram, stream, histogram, 0, kMinSamples, fair, poor, \
        text, Role::kVerdict                                                          \
  }
// Differs from the macro above only in the role. A cause rule does not count towards the verdict
// but can be listed beside a fair or poor one, so moving a rule from one macro to the other
// changes how calls are judged.
#define MOX_CAUSE_RULE(id, concern, stream, histogram, fair, poor, text)              \
  {                                                                                   \
    id, concern, RuleKind::kHistogram, stream, histogram, 0, kMinSamples, fair, poor, \
        text, Role::kCause                                                            \
  }
// HistogramId{} is zero, which is also the index of a real histogram, so the kind must be checked
// before that column is used. The masks of one error word must not overlap: the named audio bits
// add up to 0x3F and the rule for the others takes 0xFFFFFFC0. Giving a name to another bit means
// clearing it from that mask, or it would be reported twice.
#define MOX_BIT_RULE(id, concern, kind, mask) \
  { id, concern, kind, Stream::kCall, HistogramId{}, mask, 0, 0, 0, kBit, Role::kVerdict }

}  // namespace

// clang-format off
const Rule kRules[] = {
    {"complete", "Dump read whole", RuleKind::kComplete, Stream::kCall, HistogramId{}, 0,
     0, 0, 0, "not judged when rows of the dump are missing or unreadable", Role::kVerdict},
    {"media", "Audio or video exchanged", RuleKind::kMedia, Stream::kCall, HistogramId{},
     0, 0, 0, 0, "not judged when no audio byte and no video packet went either way",
     Role::kVerdict},
    {"reporting", "Reporting switched on", RuleKind::kReporting, Stream::kCall,
     HistogramId{}, 0, 0, 0, 0,
     "not judged when reporting was switched off or its time was over: samples after "
     "that were not taken", Role::kVerdict},
    MOX_BIT_RULE("audio_error_NoNew", "Audio error NoNew", RuleKind::kAudioBit, 0x20),
    MOX_BIT_RULE("audio_error_Play", "Audio error Play", RuleKind::kAudioBit, 0x10),
    MOX_BIT_RULE("audio_error_REC", "Audio error REC", RuleKind::kAudioBit, 0x08),
    MOX_BIT_RULE("audio_error_CreateChannel", "Audio error CreateChannel",
                 RuleKind::kAudioBit, 0x04),
    MOX_BIT_RULE("audio_error_SelDevice", "Audio error SelDevice", RuleKind::kAudioBit,
                 0x02),
    MOX_BIT_RULE("audio_error_Engine", "Audio error Engine", RuleKind::kAudioBit, 0x01),
    MOX_BIT_RULE("audio_error_other", "Audio error bits without a name",
                 RuleKind::kAudioOther, 0xFFFFFFC0u),
    MOX_BIT_RULE("video_error_NoNew", "Video error NoNew", RuleKind::kVideoBit, 0x80),
    MOX_BIT_RULE("video_error_No1st", "Video error No1st", RuleKind::kVideoBit, 0x40),
    MOX_BIT_RULE("video_error_Rmt", "Video error Rmt", RuleKind::kVideoBit, 0x20),
    MOX_BIT_RULE("video_error_Local", "Video error Local", RuleKind::kVideoBit, 0x10),
    MOX_BIT_RULE("video_error_Slow", "Video error Slow", RuleKind::kVideoBit, 0x08),
    MOX_BIT_RULE("video_error_Device", "Video error Device", RuleKind::kVideoBit, 0x04),
    MOX_BIT_RULE("video_error_Init", "Video error Init", RuleKind::kVideoBit, 0x02),
    MOX_BIT_RULE("video_error_Start", "Video error Start", RuleKind::kVideoBit, 0x01),
    MOX_BIT_RULE("video_error_other", "Video error bits without a name",
                 RuleKind::kVideoOther, 0xFFFFFF00u),
    {"media_error", "Media error code", RuleKind::kMediaError, Stream::kCall,
     HistogramId{}, 0, 0, 0, 0, "poor when the host reported a media error code", Role::kVerdict},
    MOX_HISTOGRAM_RULE("audio_send_loss", "Audio send loss", Stream::kAudioSend,
                       report::kAudioSendLoss, 10, 5, kLoss),
    MOX_HISTOGRAM_RULE("audio_send_delay", "Audio send delay", Stream::kAudioSend,
                       report::kAudioSendDelay, 20, 10, kDelay),
    MOX_HISTOGRAM_RULE("audio_send_jitter", "Audio send jitter", Stream::kAudioSend,
                       report::kAudioSendJitter, 20, 10, kJitter),
    MOX_HISTOGRAM_RULE("video_recv_frame_rate", "Video receive frame rate",
                       Stream::kVideoRecv, report::kVideoRecvFps, 25, 5, kFrameRate),
    MOX_HISTOGRAM_RULE("video_send_frame_rate", "Video send frame rate",
                       Stream::kVideoSend, report::kVideoSendFps, 25, 5, kFrameRate),
    {"video_gap", "Longest video gap", RuleKind::kVideoGap, Stream::kVideo,
     HistogramId{}, 0, 0, 1000, 3000,
     "fair from a gap of 1,000 ms; poor from 3,000 ms", Role::kVerdict},
    MOX_HISTOGRAM_RULE("video_recv_loss", "Video receive loss", Stream::kVideoRecv,
                       report::kVideoRecvLoss, 10, 5, kLoss),
    MOX_HISTOGRAM_RULE("video_send_loss", "Video send loss", Stream::kVideoSend,
                       report::kVideoSendLoss, 10, 5, kLoss),
    MOX_HISTOGRAM_RULE("video_delay", "Video delay", Stream::kVideo,
                       report::kVideoTimeDelay, 20, 10, kDelay),
    MOX_HISTOGRAM_RULE("video_recv_jitter", "Video receive jitter", Stream::kVideoRecv,
                       report::kVideoRecvJitter, 20, 10, kJitter),
    MOX_HISTOGRAM_RULE("video_send_jitter", "Video send jitter", Stream::kVideoSend,
                       report::kVideoSendJitter, 20, 10, kJitter),
    MOX_CAUSE_RULE("video_recv_bit_rate", "Video receive bit rate (inside)",
                       Stream::kVideoRecv, report::kInsideVideoRecvBitRate, 50, 50,
                       kBitRate),
    MOX_CAUSE_RULE("video_recv_actual_bit_rate", "Video receive bit rate (actual)",
                       Stream::kVideoRecv, report::kActualVideoRecvBitRate, 50, 50,
                       kBitRate),
    MOX_CAUSE_RULE("video_send_bit_rate", "Video send bit rate (inside)",
                       Stream::kVideoSend, report::kInsideVideoSendBitRate, 50, 50,
                       kBitRate),
    MOX_CAUSE_RULE("video_send_actual_bit_rate", "Video send bit rate (actual)",
                       Stream::kVideoSend, report::kActualVideoSendBitRate, 50, 50,
                       kBitRate),
    MOX_CAUSE_RULE("cpu_usage", "CPU usage (machine)", Stream::kAny,
                       report::kCpuUsage, 25, 25,
                       "fair when 25 % of the samples or more are at 30 % or above; poor "
                       "when 25 % or more are at 50 % or above"),
    {"process_cpu", "CPU usage of the client", RuleKind::kProcessCpu, Stream::kAny,
     HistogramId{}, 0, 0, 50, 80, "fair from 50 %; poor from 80 %", Role::kCause},
    // Rules added since the first table go last: each has a CSV column,
    // and loaders read the columns by position.
    {"audio_recv", "Audio received", RuleKind::kAudioRecv, Stream::kAudioSend,
     HistogramId{}, 0, kMinSamples, 0, 0,
     "poor when audio was sent through a call long enough to judge, the receive side "
     "was reported (packets arrived) and no audio byte was received", Role::kVerdict},
    {"video_recv", "Video received", RuleKind::kVideoRecv, Stream::kVideoSend,
     HistogramId{}, 0, kMinSamples, 0, 0,
     "poor when video was sent, the far end sent video (its Rmt or No1st error bit, or "
     "packets received) and no frame arrived; not applicable when the far end sent none",
     Role::kVerdict},
    {"length", "Call length", RuleKind::kLength, Stream::kAny, HistogramId{}, 0,
     kMinSamples, 0, 0,
     "not judged (too short to judge) when no histogram of a stream that ran holds 10 "
     "samples", Role::kVerdict},
};
// clang-format on

const std::size_t kRuleCount = sizeof kRules / sizeof kRules[0];

#undef MOX_HISTOGRAM_RULE
#undef MOX_CAUSE_RULE
#undef MOX_BIT_RULE

// The names are string literals, so the caller may keep the pointer and must not free it.
const char* MeaningName(Meaning meaning) {
  switch (meaning) {
    case Meaning::kGood:
      return "good";
    case Meaning::kFair:
      return "fair";
    case Meaning::kPoor:
      return "poor";
    // Neutral shares the return after the switch, so a value outside the enumeration also gets a
    // name and not an undefined result. With no default label, a compiler can warn when a new
    // Meaning has no case.
    case Meaning::kNeutral:
      break;
  }
  return "neutral";
}

// Returns the first of four meanings, lowest bucket first, in static storage. The pointer does not
// carry the length and the id is not checked, so it must be below kHistogramCount. For CPU usage
// the row reads good, good, fair, poor.
const Meaning* BucketMeanings(report::HistogramId id) { return kMeanings[id]; }

}  // namespace moxtrace::reading
