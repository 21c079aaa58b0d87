// The duration from the byte rates; see the header for the arithmetic.
#include "tools/callmodel/CallTimes.h"

namespace moxtrace::reading {
namespace {

std::optional<uint32_t> Named(const CallReport& call, const char* name) {
  return call.Gross(FindGrossField(name).value());
}

}  // namespace

std::optional<uint64_t> CallDurationMs(const CallReport& call) {
  if (AudioComputed(call) != true) {
    return std::nullopt;
  }
  const auto sent = Named(call, "ulAudioBytesSend");
  const auto sendRate = Named(call, "ulAudioByteRateAvgSend");
  const auto received = Named(call, "ulAudioBytesRecv");
  const auto recvRate = Named(call, "ulAudioByteRateAvgRecv");
  const auto connect = Named(call, "ulAudioConnectTime");
  if (!sent || !sendRate || !received || !recvRate || !connect) {
    return std::nullopt;
  }
  const bool bySend = *sent >= *received;
  const uint64_t bytes = bySend ? *sent : *received;
  const uint64_t rate = bySend ? *sendRate : *recvRate;
  if (bytes == 0 || rate == 0) {
    return std::nullopt;  // under a byte a second: the rate bounds nothing
  }
  // A dump says whether audio connected; a record's 0 says the same.
  uint64_t start = *connect;
  if (call.origin == Origin::kDump) {
    const auto connected = call.Temp(FindTempField("ulA_StartFlag").value());
    if (!connected) {
      return std::nullopt;
    }
    start = *connected != 0 ? start : 0;
  }
  // rate = floor(bytes × 1000 / D), so D lies in (bytes × 1000 / (rate + 1),
  // bytes × 1000 / rate]: its middle, rounded.
  const uint64_t audio = (bytes * 2000 + rate) / (2 * rate + 1);
  return start + audio;
}

std::optional<uint32_t> LongestGapMs(const CallReport& call) {
  if (call.origin != Origin::kDump) {
    return std::nullopt;
  }
  return call.Temp(FindTempField("ulV_MaxGapTime").value());
}

}  // namespace moxtrace::reading
