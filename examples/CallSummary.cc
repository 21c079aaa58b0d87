// The call summary: the packed histograms unpacked into their four shares,
// the means and totals in the units they are kept in.
#include "CallSummary.h"

#include <cstdint>

namespace moxtrace::examples {
namespace {

// A four-bucket percentage word holds the four shares, the lowest bucket in
// the most significant byte.
struct Shares {
  unsigned p[4];
};

Shares Unpack(uint32_t word) {
  return {{word >> 24 & 0xFFu, word >> 16 & 0xFFu, word >> 8 & 0xFFu, word & 0xFFu}};
}

void PrintShares(std::FILE* out, const char* what, uint32_t word,
                 const char* const labels[4]) {
  const Shares s = Unpack(word);
  (void)std::fprintf(out, "  %-22s", what);
  for (int i = 0; i < 4; ++i) {
    (void)std::fprintf(out, " %9s %3u%%", labels[i], s.p[i]);
  }
  (void)std::fputc('\n', out);
}

const char* const kAudioLoss[4] = {"0-3%", "4-10%", "11-30%", ">30%"};
const char* const kVideoLoss[4] = {"0-3%", "4-10%", "11-20%", ">20%"};
const char* const kJitter[4] = {"0-30ms", "31-50ms", "51-100ms", ">100ms"};
const char* const kDelay[4] = {"0-150ms", "151-400ms", "401-600ms", ">600ms"};
const char* const kFps[4] = {"0", "1-20", "21-50", ">50"};
const char* const kBitRate[4] = {"0-60k", "61-120k", "121-200k", ">200k"};
const char* const kCpu[4] = {"0-14%", "15-29%", "30-49%", ">=50%"};

// How a call went, judged by the share of seconds with little loss both ways.
const char* Verdict(const _NewGrossReportStruct& r) {
  const unsigned audioGood = Unpack(r.ulAudioPacketLossRateSend).p[0];
  const unsigned videoGood = Unpack(r.ulVideoPktLossRateRecvDetail).p[0];
  const unsigned worst = audioGood < videoGood ? audioGood : videoGood;
  if (worst >= 95) {
    return "good";
  }
  if (worst >= 70) {
    return "fair: short spells of loss";
  }
  return "poor: loss for much of the call";
}

}  // namespace

void PrintCallSummary(const _NewGrossReportStruct& r, std::FILE* out) {
  (void)std::fprintf(out, "Call quality summary\n");
  (void)std::fprintf(out,
                     "  ready: audio after %u ms, own video after %u ms, far video after "
                     "%u ms (its first packets after %u ms); picture %ux%u\n",
                     r.ulAudioConnectTime, r.ulOwnVideoOkTime, r.ulOpVideoOkTime,
                     r.ulOpPktOkTime, r.ulWidth, r.ulHeight);
  (void)std::fprintf(out,
                     "  audio: %u B/s sent, %u B/s received, mean bit rate %u kbit/s, "
                     "FEC on %u%% of the time\n",
                     r.ulAudioByteRateAvgSend, r.ulAudioByteRateAvgRecv, r.ucAudioBRAvg,
                     r.ucFECStatus);
  (void)std::fprintf(out, "  audio packets: %u sent, %u received\n", r.ulAudioPacketsSend,
                     r.ulAudioPacketsRecv);
  PrintShares(out, "audio send loss", r.ulAudioPacketLossRateSend, kAudioLoss);
  PrintShares(out, "audio send jitter", r.ulAudioJitterSend, kJitter);
  PrintShares(out, "audio delay", r.ulAudioTimeDelay, kDelay);
  (void)std::fprintf(out,
                     "  video: loss %u%% sent, %u%% received on average; %u packets "
                     "sent, %u received; resent in %u%% of the seconds\n",
                     r.ucVideoPktLossRateSendAvg, r.ucVideoPktLossRateRecvAvg,
                     r.ulVideoPacketsSend, r.ulVideoPacketsRecv, r.ucResendUsage);
  (void)std::fprintf(
      out, "  capability bandwidth: %u0 kbit/s to the far end, %u0 kbit/s from it\n",
      r.ucToFarCapabilityBW, r.ucFromFarCapabilityBW);
  PrintShares(out, "video receive loss", r.ulVideoPktLossRateRecvDetail, kVideoLoss);
  PrintShares(out, "video send loss", r.ulVideoPktLossRateSendDetail, kVideoLoss);
  PrintShares(out, "video receive jitter", r.ulVideoJitterRecvDetail, kJitter);
  PrintShares(out, "video delay", r.ulVideoTimeDelay, kDelay);
  PrintShares(out, "video send frame rate", r.ulVideoSendFrameRateDetail, kFps);
  PrintShares(out, "video recv frame rate", r.ulVideoRecvFrameRateDetail, kFps);
  PrintShares(out, "video send bit rate", r.ulActualVideoSendBRDetail, kBitRate);
  PrintShares(out, "video recv bit rate", r.ulActualVideoRecvBRDetail, kBitRate);
  PrintShares(out, "CPU usage", r.ulCPUUsageDetail, kCpu);
  (void)std::fprintf(out,
                     "  error words: audio 0x%02X, video 0x%02X; media error code %u\n",
                     r.ulAudioErr, r.ulVideoErr, r.ulMediaErrorCode);
  (void)std::fprintf(out, "  verdict: %s\n", Verdict(r));
}

}  // namespace moxtrace::examples
