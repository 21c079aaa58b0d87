// The reasons, from what the dump's working record shows where there is
// one, else from the record's own fields.
#include "tools/callmodel/NoData.h"

namespace moxtrace::reading {
namespace {

class Finder {
 public:
  Finder(const CallReport& report, NoDataReasons& reasons)
      : report_(report), reasons_(reasons) {}

  std::optional<uint32_t> Gross(const char* name) const {
    return report_.Gross(FindGrossField(name).value());
  }
  std::optional<uint32_t> Temp(const char* name) const {
    return report_.Temp(FindTempField(name).value());
  }

  void Mark(const char* name, const char* reason) {
    reasons_[FindGrossField(name).value()] = reason;
  }
  // Marked when the field holds 0.
  void MarkZero(const char* name, const char* reason) {
    if (Gross(name) == 0u) {
      Mark(name, reason);
    }
  }
  // Marked when the working record shows no sample for it, or the half of
  // the computation that writes it never ran.
  void MarkUncomputed(const char* name, std::optional<bool> computed,
                      const char* notComputed, std::initializer_list<const char*> counts,
                      const char* noSamples) {
    if (computed == false) {
      Mark(name, notComputed);
      return;
    }
    std::optional<uint64_t> total = 0;
    for (const char* count : counts) {
      const auto value = Temp(count);
      total = value && total ? std::optional<uint64_t>(*total + *value) : std::nullopt;
    }
    if (total == 0u && noSamples != nullptr) {
      Mark(name, noSamples);
    }
  }

 private:
  const CallReport& report_;
  NoDataReasons& reasons_;
};

constexpr char kNoAudio[] = "not computed: no audio byte went either way";
constexpr char kNoVideo[] = "not computed: no video packet went either way";

}  // namespace

NoDataReasons FindNoData(const CallReport& report) {
  return FindNoData(report, ViewHistograms(report));
}

NoDataReasons FindNoData(const CallReport& report, const HistogramViews& views) {
  NoDataReasons reasons{};
  Finder f(report, reasons);
  const bool dump = report.origin == Origin::kDump;

  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const report::Histogram& histogram = report::kHistograms[id];
    const HistogramView& view = views[id];
    if (view.state != HistogramState::kNoData) {
      continue;
    }
    f.Mark(view.name, view.noData);
    if (histogram.samplesCopy != nullptr) {
      const std::size_t word = FindGrossField(view.name).value();
      // The copy of the count follows its word in the record.
      reasons[word + 1] = view.noData;
    }
  }
  // The inside send count's copy holds the longest video gap when one was
  // reported, and a raw record does not say which.
  if (!dump) {
    f.Mark("ulInsideVideoSendBRSamples",
           "holds the longest video gap or the sample count; a raw record does not say "
           "which");
  }

  const auto startFlag = [&](const char* flag, const char* time, const char* reason) {
    if (dump ? f.Temp(flag) == 0u : f.Gross(time) == 0u) {
      f.Mark(time, reason);
    }
  };
  startFlag("ulA_StartFlag", "ulAudioConnectTime", "audio never connected");
  startFlag("ulV_StartFlag", "ulOpVideoOkTime", "the far end's video was never ready");
  // The first received packets stamp the time even at 0 ms; without any,
  // the field was never written.
  if (f.Gross("ulVideoPacketsRecv") == 0u && f.Gross("ulOpPktOkTime") == 0u) {
    f.Mark("ulOpPktOkTime", "no video packet was received");
  }
  f.MarkZero("ulOwnVideoOkTime", "not reported by the client");
  f.MarkZero("ucProcessCPUUsage", "not reported by the client");
  f.MarkZero("ucCPUFreq", "not reported by the client");
  f.MarkZero("ulWidth", "not reported by the client");
  f.MarkZero("ulHeight", "not reported by the client");

  const std::optional<bool> audio = AudioComputed(report);
  const std::optional<bool> video = VideoComputed(report);
  for (const char* name : {"ulAudioByteRateAvgSend", "ulAudioByteRateAvgRecv",
                           "ulAudioPacketsRecv", "ulAudioPacketsSend"}) {
    f.MarkUncomputed(name, audio, kNoAudio, {}, nullptr);
  }
  f.MarkUncomputed("ucAudioBRAvg", audio, kNoAudio, {"ulA_AudioBRTotalSamples"},
                   "no bit-rate samples");
  f.MarkUncomputed("ucFECStatus", audio, kNoAudio, {"ulA_AudioFECCountSamples"},
                   "no FEC samples");
  f.MarkUncomputed("ucResendUsage", video, kNoVideo, {"ulV_ReSendYes", "ulV_ReSendNo"},
                   "no resend samples");
  f.MarkUncomputed("ucToFarCapabilityBW", video, kNoVideo,
                   {"ulV_ToFarCapabilityBWSamples"}, "no samples");
  f.MarkUncomputed("ucFromFarCapabilityBW", video, kNoVideo,
                   {"ulV_FromFarCapabilityBWSamples"}, "no samples");
  f.MarkUncomputed("ucVideoPktLossRateRecvAvg", video, kNoVideo, {"ulV_RecvLossSamples"},
                   "no samples");
  f.MarkUncomputed("ucVideoPktLossRateSendAvg", video, kNoVideo, {"ulV_SendLossSamples"},
                   "no samples");
  return reasons;
}

std::optional<uint32_t> KnownGross(const CallReport& report, const NoDataReasons& reasons,
                                   std::size_t field) {
  if (reasons[field] != nullptr) {
    return std::nullopt;
  }
  return report.Gross(field);
}

}  // namespace moxtrace::reading
