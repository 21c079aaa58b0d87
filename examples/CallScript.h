// The course of the simulated call: what the network and the machine do at
// each second of one minute (event times fall on multiples of 50 ms), the same for every
// module that asks. A mild congestion spell in the middle makes the report worth reading.
#ifndef MOXTRACE_EXAMPLES_CALLSCRIPT_H_
#define MOXTRACE_EXAMPLES_CALLSCRIPT_H_

#include <cstdint>

namespace moxtrace::examples {

inline constexpr int kCallSeconds = 60;
inline constexpr uint32_t kAudioConnectedMs = 850;
inline constexpr uint32_t kFarVideoOkMs = 2300;
inline constexpr uint32_t kOwnVideoOkMs = 1900;
inline constexpr uint32_t kWidth = 640;
inline constexpr uint32_t kHeight = 480;

struct Moment {
  bool congested;
  uint32_t audioLossPercent;
  uint32_t audioJitterMs;
  uint32_t audioDelayMs;
  uint32_t audioBitRate;  // bit/s
  bool audioFec;          // forward error correction switched on
  uint32_t audioPacketsSent;
  uint32_t audioPacketsReceived;
  uint32_t videoSendLossPercent;
  uint32_t videoRecvLossPercent;
  uint32_t videoJitterMs;
  uint32_t videoDelayMs;
  uint32_t sendFps;
  uint32_t recvFps;
  uint32_t sendKbps;
  uint32_t recvKbps;
  uint32_t sendLevel;  // the coder's quality level, 0 to 7
  uint32_t cpuPercent;
  uint32_t videoPacketsSent;
  uint32_t videoPacketsReceived;
  bool keyFrame;  // an I-frame goes out this second
};

// The call at second `second` (0 to kCallSeconds - 1). Pure: the same second
// always gives the same moment.
inline Moment MomentAt(int second) {
  // A little deterministic unevenness, so that no two seconds look alike.
  const auto wobble = [second](uint32_t salt, uint32_t range) {
    uint32_t h = static_cast<uint32_t>(second) * 2654435761u ^ salt * 40503u;
    h ^= h >> 13;
    return (h * 2246822519u >> 16) % range;
  };
  Moment m{};
  m.congested = second >= 24 && second < 36;
  m.audioLossPercent = m.congested ? 4 + wobble(1, 14) : wobble(1, 3);
  m.audioJitterMs = m.congested ? 45 + wobble(2, 70) : 8 + wobble(2, 20);
  m.audioDelayMs = m.congested ? 260 + wobble(3, 250) : 90 + wobble(3, 50);
  m.audioFec = m.congested;
  m.audioBitRate = m.congested ? 24000 : 32000;
  m.audioPacketsSent = 50;
  m.audioPacketsReceived = 50 - (50 * m.audioLossPercent) / 100;
  m.videoSendLossPercent = m.congested ? 6 + wobble(4, 18) : wobble(4, 3);
  m.videoRecvLossPercent = m.congested ? 3 + wobble(5, 12) : wobble(5, 2);
  m.videoJitterMs = m.congested ? 60 + wobble(6, 80) : 10 + wobble(6, 25);
  m.videoDelayMs = m.congested ? 380 + wobble(7, 300) : 120 + wobble(7, 60);
  m.sendFps = m.congested ? 8 + wobble(8, 8) : 24 + wobble(8, 6);
  m.recvFps = m.congested ? 10 + wobble(9, 8) : 25 + wobble(9, 5);
  m.sendKbps = m.congested ? 90 + wobble(10, 40) : 380 + wobble(10, 60);
  m.recvKbps = m.congested ? 110 + wobble(11, 40) : 400 + wobble(11, 50);
  m.sendLevel = m.congested ? 2 : 5;
  m.cpuPercent = 18 + wobble(12, 20);
  m.videoPacketsSent = m.sendKbps / 9;
  m.videoPacketsReceived = m.recvKbps / 9 * (100 - m.videoRecvLossPercent) / 100;
  m.keyFrame = second % 10 == 0 || second == 36;
  return m;
}

}  // namespace moxtrace::examples

#endif  // MOXTRACE_EXAMPLES_CALLSCRIPT_H_
